foreach(_unit IN ITEMS text_codec sub_parser config_builder)
  velto_add_test(NAME test_${_unit} SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_${_unit}.cpp LIBS velto_parse)
endforeach()

# velto-sub is run as users run it, as a separate process.
velto_add_test(NAME test_velto_sub SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_velto_sub.cpp LIBS Qt6::Core)
target_compile_definitions(test_velto_sub PRIVATE VELTO_SUB_PATH="$<TARGET_FILE:velto-sub>")
add_dependencies(test_velto_sub velto-sub)
