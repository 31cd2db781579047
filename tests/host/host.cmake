velto_add_test(NAME test_host_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_host_window.cpp
  LIBS velto_host velto_screen velto_tunnel velto_net TIMEOUT 60)
velto_add_test(NAME test_host_icon SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_host_icon.cpp
  LIBS velto_icon_writer)
target_compile_definitions(test_host_icon PRIVATE VELTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
