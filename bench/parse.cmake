# Link parser and configuration builder speed; run by scripts/bench, not by ctest.
# Linux only: it counts heap bytes with malloc_usable_size and reads getrusage.
if(NOT WIN32)
  add_executable(bench_parse ${CMAKE_CURRENT_LIST_DIR}/bench_parse.cpp)
  target_link_libraries(bench_parse PRIVATE velto_parse velto_text velto_options)
  set_target_properties(bench_parse PROPERTIES AUTOMOC OFF)
endif()
