# Subscription loader on a body at the 64 MiB cap: time and peak memory; run by scripts/bench.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_executable(bench_loader ${CMAKE_CURRENT_LIST_DIR}/bench_loader.cpp)
  target_link_libraries(bench_loader PRIVATE velto_options velto_async velto_services velto_net Qt6::Network)
  set_target_properties(bench_loader PROPERTIES AUTOMOC OFF)
endif()
