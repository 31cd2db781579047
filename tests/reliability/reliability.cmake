# Hostile servers, crash safety of the store, secrets and listening sockets.
if(WIN32)
  find_package(ZLIB) # the mingw cross build has none; vcpkg's Qt brings one
else()
  find_package(ZLIB REQUIRED)
endif()
set(_velto_no_proxy_env "http_proxy=http://127.0.0.1:9" "https_proxy=http://127.0.0.1:9" "HTTP_PROXY=http://127.0.0.1:9" "no_proxy=" "NO_PROXY=")

if(ZLIB_FOUND)
  velto_add_test(NAME test_hostile_servers SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_hostile_servers.cpp
    LIBS velto_net velto_services velto_errors velto_test_support ZLIB::ZLIB ENV ${_velto_no_proxy_env} TIMEOUT 300)
endif()

# A store writer that strace kills inside one change, at each of its system calls.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_executable(store_writer ${CMAKE_CURRENT_LIST_DIR}/store_writer.cpp)
  target_link_libraries(store_writer PRIVATE velto_options velto_net)
  velto_add_test(NAME test_store_crash SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_store_crash.cpp
    LIBS velto_net TIMEOUT 300)
  target_compile_definitions(test_store_crash PRIVATE STORE_WRITER="$<TARGET_FILE:store_writer>")
  add_dependencies(test_store_crash store_writer)
endif()

# The tunnel in a process of its own (app options, fake core on the search path, recording proxy
# tool), killed while connected; secrets and listening sockets checked on the live processes.
if(TARGET velto_tunnel AND TARGET fake_core AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_executable(tunnel_host ${CMAKE_CURRENT_LIST_DIR}/tunnel_host.cpp)
  target_link_libraries(tunnel_host PRIVATE velto_options velto_app_parts velto_services velto_net)
  velto_add_test(NAME test_tunnel_process SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tunnel_process.cpp
    LIBS velto_test_support nlohmann_json::nlohmann_json TIMEOUT 120)
  target_compile_definitions(test_tunnel_process PRIVATE
    TUNNEL_HOST="$<TARGET_FILE:tunnel_host>" FAKE_CORE="$<TARGET_FILE:fake_core>")
  add_dependencies(test_tunnel_process tunnel_host fake_core)
endif()

# The velto program in a network namespace of its own: where it listens, that it stays silent.
if(TARGET velto AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  velto_add_test(NAME test_app_process SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_app_process.cpp
    LIBS velto_test_support TIMEOUT 60)
  target_compile_definitions(test_app_process PRIVATE VELTO_PROGRAM="$<TARGET_FILE:velto>")
  add_dependencies(test_app_process velto)
endif()

# Inputs as large as the caps allow (JSON of 100,000 keys and more, a 64 MiB subscription), read
# in a helper process whose time and peak memory the test bounds from outside.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_executable(large_input ${CMAKE_CURRENT_LIST_DIR}/large_input.cpp)
  target_link_libraries(large_input PRIVATE velto_options velto_async velto_services velto_parse velto_net)
  velto_add_test(NAME test_large_inputs SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_large_inputs.cpp
    LIBS velto_test_support ENV ${_velto_no_proxy_env} TIMEOUT 600)
  target_compile_definitions(test_large_inputs PRIVATE LARGE_INPUT="$<TARGET_FILE:large_input>")
  add_dependencies(test_large_inputs large_input)
endif()

# The user's GNOME proxy settings in the real gsettings and dconf of a private D-Bus session (the
# test starts itself inside dbus-run-session with a temporary home), on every way out; a second
# start of the helper and of the program.
if(TARGET tunnel_host AND TARGET velto AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  velto_add_test(NAME test_proxy_restore SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_proxy_restore.cpp
    LIBS velto_test_support TIMEOUT 300)
  target_compile_definitions(test_proxy_restore PRIVATE
    TUNNEL_HOST="$<TARGET_FILE:tunnel_host>" FAKE_CORE="$<TARGET_FILE:fake_core>" VELTO_PROGRAM="$<TARGET_FILE:velto>")
  add_dependencies(test_proxy_restore tunnel_host fake_core velto)
endif()
