# Scene gallery (manual: renders the four scene states to PNG) and the frame benchmark.
add_executable(scene_gallery ${CMAKE_CURRENT_LIST_DIR}/scene_gallery.cpp ${CMAKE_CURRENT_LIST_DIR}/scene_render.h)
target_link_libraries(scene_gallery PRIVATE velto_options velto_scene velto_kit Qt6::Gui)
add_executable(scene_bench ${CMAKE_CURRENT_LIST_DIR}/scene_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/scene_render.h)
target_link_libraries(scene_bench PRIVATE velto_options velto_scene velto_kit Qt6::Gui)
