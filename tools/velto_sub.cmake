# velto-sub: command-line subscription converter (no Qt, starts fast).
add_executable(velto-sub ${CMAKE_CURRENT_LIST_DIR}/velto_sub/main.cpp)
target_link_libraries(velto-sub PRIVATE velto_parse velto_options)
set_target_properties(velto-sub PROPERTIES AUTOMOC OFF)
