# Hostile servers, crash safety of the store, secrets and listening sockets.
find_package(ZLIB REQUIRED)
set(_velto_no_proxy_env "http_proxy=http://127.0.0.1:9" "https_proxy=http://127.0.0.1:9" "HTTP_PROXY=http://127.0.0.1:9" "no_proxy=" "NO_PROXY=")

velto_add_test(NAME test_hostile_servers SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_hostile_servers.cpp
  LIBS velto_net velto_services velto_test_support ZLIB::ZLIB ENV ${_velto_no_proxy_env} TIMEOUT 300)
