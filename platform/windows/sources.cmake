# The Qt-free Win32 helpers, shared by the main build (on Windows) and the mingw test build.
set(VELTO_WIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/win_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/proxy_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_at_login.cpp
  ${CMAKE_CURRENT_LIST_DIR}/job_object.cpp
  ${CMAKE_CURRENT_LIST_DIR}/title_bar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/debug_console.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_quit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/private_folder.cpp)
set(VELTO_WIN_SYSTEM_LIBS advapi32 wininet rasapi32 dwmapi shell32 user32)

# velto_add_win_library(<name> <root-of-repository>)
function(velto_add_win_library name root)
  add_library(${name} STATIC ${VELTO_WIN_SOURCES})
  target_include_directories(${name} PUBLIC ${root}/platform/windows)
  target_compile_definitions(${name} PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  target_link_libraries(${name} PUBLIC ${VELTO_WIN_SYSTEM_LIBS})
endfunction()
