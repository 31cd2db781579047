# The application library: the entry that builds the screen into the host's window.
add_library(app SHARED
  ${CMAKE_CURRENT_LIST_DIR}/app_entry.h ${CMAKE_CURRENT_LIST_DIR}/app_entry.cpp)
target_include_directories(app PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(app PRIVATE VELTO_APP_LIBRARY)
target_link_libraries(app PUBLIC Qt6::Widgets PRIVATE velto_ui velto_tunnel velto_options)
set_target_properties(app PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
if(WIN32)
  # app.dll beside velto.exe, under the name the documentation gives (mingw would say libapp.dll).
  set_target_properties(app PROPERTIES PREFIX "" IMPORT_PREFIX "")
endif()
