# Preference store, subscription settings, HTTP client and loader. The bogus proxy variables
# prove that requests never go through a proxy.
set(_velto_no_proxy_env "http_proxy=http://127.0.0.1:9" "https_proxy=http://127.0.0.1:9" "HTTP_PROXY=http://127.0.0.1:9" "no_proxy=" "NO_PROXY=")

velto_add_test(NAME test_http_client SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_http_client.cpp
  LIBS velto_net velto_test_support ENV ${_velto_no_proxy_env} TIMEOUT 60)

add_executable(prefs_writer ${CMAKE_CURRENT_LIST_DIR}/prefs_writer.cpp)
target_link_libraries(prefs_writer PRIVATE velto_options velto_net)
velto_add_test(NAME test_preference_store SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_preference_store.cpp
  LIBS velto_net TIMEOUT 90)
target_compile_definitions(test_preference_store PRIVATE PREFS_WRITER="$<TARGET_FILE:prefs_writer>")
add_dependencies(test_preference_store prefs_writer)

velto_add_test(NAME test_subscription_store SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_subscription_store.cpp
  LIBS velto_net velto_test_support TIMEOUT 60)

velto_add_test(NAME test_sub_service SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sub_service.cpp
  LIBS velto_net velto_test_support ENV ${_velto_no_proxy_env} TIMEOUT 60)
