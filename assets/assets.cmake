# The logo and the Vazirmatn fonts, compiled into the program. Q_INIT_RESOURCE(velto) pulls the
# object in when a static library carries it.
if(NOT TARGET velto_assets)
  add_library(velto_assets STATIC ${CMAKE_CURRENT_LIST_DIR}/velto.qrc)
  target_link_libraries(velto_assets PRIVATE Qt6::Core)
  set_target_properties(velto_assets PROPERTIES AUTORCC ON POSITION_INDEPENDENT_CODE ON)
endif()
