# Scene model, ticker and controllers, blur profile, painters (pixel probes).
velto_add_test(NAME test_scene_model SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_scene_model.cpp LIBS velto_scene)
velto_add_test(NAME test_animation SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_animation.cpp LIBS velto_scene)
velto_add_test(NAME test_blur_profile SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_blur_profile.cpp LIBS velto_scene)
velto_add_test(NAME test_scene_painters SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_scene_painters.cpp LIBS velto_scene)
