# The screen: application root, home page and its state, status panel, link form, layout.
include(${PROJECT_SOURCE_DIR}/assets/assets.cmake)

add_library(velto_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/strings.h
  ${CMAKE_CURRENT_LIST_DIR}/home_layout.h ${CMAKE_CURRENT_LIST_DIR}/home_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_panel.h ${CMAKE_CURRENT_LIST_DIR}/status_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/home_widgets.h ${CMAKE_CURRENT_LIST_DIR}/home_widgets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link_form.h ${CMAKE_CURRENT_LIST_DIR}/link_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/home_page_state.h ${CMAKE_CURRENT_LIST_DIR}/home_page_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/home_page.h ${CMAKE_CURRENT_LIST_DIR}/home_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/velto_app.h ${CMAKE_CURRENT_LIST_DIR}/velto_app.cpp
)
target_include_directories(velto_ui PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(velto_ui
  PUBLIC velto_scene velto_tunnel velto_services velto_net Qt6::Widgets velto_assets
  PRIVATE velto_options)
set_target_properties(velto_ui PROPERTIES POSITION_INDEPENDENT_CODE ON)
