# What tests share: a loopback HTTP server on 127.0.0.1, awaiting, work held back from the worker,
# process probes, a store of the test's own.
add_library(velto_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/loopback_server.cpp ${CMAKE_CURRENT_LIST_DIR}/loopback_server.h
  ${CMAKE_CURRENT_LIST_DIR}/await.h ${CMAKE_CURRENT_LIST_DIR}/held_jobs.h ${CMAKE_CURRENT_LIST_DIR}/process_probe.h ${CMAKE_CURRENT_LIST_DIR}/test_store.h)
target_include_directories(velto_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(velto_test_support PUBLIC velto_async Qt6::Core Qt6::Network QCoro6::Core PRIVATE velto_options)
