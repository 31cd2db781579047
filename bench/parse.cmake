# Link parser and configuration builder speed; run by scripts/bench, not by ctest.
add_executable(bench_parse ${CMAKE_CURRENT_LIST_DIR}/bench_parse.cpp)
target_link_libraries(bench_parse PRIVATE velto_parse velto_options)
set_target_properties(bench_parse PROPERTIES AUTOMOC OFF)
