# The connect pipeline on a 15,000-link subscription and the longest frame interval while
# connecting; run by scripts/bench (scripts/bench.d/connect.sh), not by ctest. Needs the fake core
# of the test suite.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND TARGET fake_core)
  add_executable(bench_connect ${CMAKE_CURRENT_LIST_DIR}/bench_connect.cpp)
  target_link_libraries(bench_connect PRIVATE velto_options velto_async velto_services velto_net velto_tunnel
    velto_parse velto_text Qt6::Network)
  target_compile_definitions(bench_connect PRIVATE VELTO_FAKE_CORE="$<TARGET_FILE:fake_core>")
  add_dependencies(bench_connect fake_core)
  set_target_properties(bench_connect PROPERTIES AUTOMOC OFF)
endif()
