# The demo server, read by the app's own loader, status poll and update check (POSIX builds only,
# as the demo itself).
if(TARGET velto_demo_server)
  velto_add_test(NAME test_demo_server SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_demo_server.cpp
    LIBS velto_demo_server velto_net velto_services velto_test_support TIMEOUT 60)
endif()
