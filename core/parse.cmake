# Link parser and configuration builder: standard library and nlohmann_json only, so that they
# can be fuzzed, benchmarked and used by velto-sub alone.
add_library(velto_parse STATIC
  ${CMAKE_CURRENT_LIST_DIR}/text_codec.h ${CMAKE_CURRENT_LIST_DIR}/text_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_text.h ${CMAKE_CURRENT_LIST_DIR}/json_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sub_parser.h ${CMAKE_CURRENT_LIST_DIR}/sub_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_builder.h ${CMAKE_CURRENT_LIST_DIR}/config_builder.cpp)
target_include_directories(velto_parse PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(velto_parse PUBLIC nlohmann_json::nlohmann_json PRIVATE velto_options)
set_target_properties(velto_parse PROPERTIES AUTOMOC OFF POSITION_INDEPENDENT_CODE ON)
