foreach(_unit IN ITEMS text_codec sub_parser config_builder)
  velto_add_test(NAME test_${_unit} SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_${_unit}.cpp LIBS velto_parse)
endforeach()
