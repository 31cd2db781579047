# Start-up to the first frame and memory of the whole screen (Linux: reads /proc).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_executable(screen_bench ${CMAKE_CURRENT_LIST_DIR}/screen_bench.cpp)
  target_link_libraries(screen_bench PRIVATE velto_options velto_screen velto_app_parts velto_net velto_tunnel)
endif()
# Gallery of the panel's and the form's lines (manual: renders them to PNG).
add_executable(panel_gallery ${CMAKE_CURRENT_LIST_DIR}/panel_gallery.cpp)
target_link_libraries(panel_gallery PRIVATE velto_options velto_screen velto_kit velto_errors)
