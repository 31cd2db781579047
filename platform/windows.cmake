# Windows only: the Qt-free Win32 helpers (velto_win) and the system proxy backend on top of them.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows/sources.cmake)
  velto_add_win_library(velto_win ${PROJECT_SOURCE_DIR})
  target_link_libraries(velto_win PRIVATE velto_options)

  add_library(velto_windows_proxy STATIC
    windows/windows_system_proxy.h windows/windows_system_proxy.cpp)
  target_include_directories(velto_windows_proxy PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(velto_windows_proxy PUBLIC velto_win Qt6::Core QCoro6::Core PRIVATE velto_options)
endif()
