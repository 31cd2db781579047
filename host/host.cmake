# The velto program: the host window, the entry that hands it to the app library, resources and
# installation.
include(GNUInstallDirs)

add_library(velto_host STATIC
  ${CMAKE_CURRENT_LIST_DIR}/host_window.h ${CMAKE_CURRENT_LIST_DIR}/host_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_host.h ${CMAKE_CURRENT_LIST_DIR}/run_host.cpp)
target_include_directories(velto_host PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(velto_host PUBLIC Qt6::Widgets PRIVATE velto_options)
if(WIN32)
  target_link_libraries(velto_host PRIVATE velto_win dwmapi)
endif()

# The icon group and the desktop's icon sizes, made from the logo.
add_library(velto_icon_writer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/icon_writer.h ${CMAKE_CURRENT_LIST_DIR}/icon_writer.cpp)
target_include_directories(velto_icon_writer PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(velto_icon_writer PUBLIC Qt6::Gui PRIVATE velto_options)
add_executable(velto-make-icon ${CMAKE_CURRENT_LIST_DIR}/make_icon.cpp)
target_link_libraries(velto-make-icon PRIVATE velto_icon_writer velto_options)

add_executable(velto ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(velto PRIVATE velto_host app velto_options)

if(WIN32)
  # Our own wide-character entry point (wWinMain) instead of Qt's; resources from host/windows.
  target_sources(velto PRIVATE ${CMAKE_CURRENT_LIST_DIR}/windows/velto.rc)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/windows/velto.rc PROPERTIES
    OBJECT_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/windows/velto.ico;${CMAKE_CURRENT_LIST_DIR}/windows/velto.manifest")
  target_include_directories(velto PRIVATE ${CMAKE_CURRENT_LIST_DIR}/windows)
  set_target_properties(velto PROPERTIES WIN32_EXECUTABLE ON qt_no_entrypoint ON QT_NO_ENTRYPOINT ON)
  target_link_libraries(velto PRIVATE velto_win ole32)
  if(MINGW)
    target_link_options(velto PRIVATE -municode)
  endif()
  if(MSVC)
    # The manifest comes from the .rc; the linker must not add a second one.
    target_link_options(velto PRIVATE /MANIFEST:NO)
  endif()
  # velto.exe and app.dll side by side; windeployqt adds Qt beside them (see docs/building.md).
  install(TARGETS velto RUNTIME DESTINATION .)
  install(FILES $<TARGET_FILE:app> DESTINATION .)
else()
  set_target_properties(velto PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS velto RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS app LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/linux/velto.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  if(NOT CMAKE_CROSSCOMPILING)
    set(_velto_icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icons)
    add_custom_command(
      OUTPUT ${_velto_icon_dir}/256x256/apps/velto.png
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
              $<TARGET_FILE:velto-make-icon> ${PROJECT_SOURCE_DIR}/assets/logo.png
              ${CMAKE_CURRENT_BINARY_DIR}/velto.ico ${_velto_icon_dir}
      DEPENDS velto-make-icon ${PROJECT_SOURCE_DIR}/assets/logo.png
      COMMENT "Icons from the logo")
    add_custom_target(velto_icons ALL DEPENDS ${_velto_icon_dir}/256x256/apps/velto.png)
    install(DIRECTORY ${_velto_icon_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  endif()
endif()

# The proxy core is looked up beside the program first (see VpnController::defaultCorePath).
set(VELTO_BUNDLE_CORE "" CACHE FILEPATH "A sing-box executable to install beside velto (optional)")
if(VELTO_BUNDLE_CORE)
  if(WIN32)
    install(PROGRAMS ${VELTO_BUNDLE_CORE} DESTINATION . RENAME sing-box.exe)
  else()
    install(PROGRAMS ${VELTO_BUNDLE_CORE} DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME sing-box)
  endif()
endif()
