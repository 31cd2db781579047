# The animated scene: model, frame ticker, animation controllers and the three painters.
add_library(velto_scene STATIC
  ${CMAKE_CURRENT_LIST_DIR}/theme.h
  ${CMAKE_CURRENT_LIST_DIR}/scene_model.h ${CMAKE_CURRENT_LIST_DIR}/scene_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_ticker.h ${CMAKE_CURRENT_LIST_DIR}/frame_ticker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/animation_controller.h ${CMAKE_CURRENT_LIST_DIR}/animation_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paint_util.h
  ${CMAKE_CURRENT_LIST_DIR}/ring.h ${CMAKE_CURRENT_LIST_DIR}/ring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/blur_profile.h ${CMAKE_CURRENT_LIST_DIR}/blur_profile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/space_painter.h ${CMAKE_CURRENT_LIST_DIR}/space_painter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orb_painter.h ${CMAKE_CURRENT_LIST_DIR}/orb_painter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/astro_painter.h ${CMAKE_CURRENT_LIST_DIR}/astro_painter.cpp
)
target_include_directories(velto_scene PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(velto_scene PUBLIC Qt6::Gui Qt6::Widgets PRIVATE velto_options)
