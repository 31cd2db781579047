# Tunnel: the version adapter, the controller against the fake core, the Linux proxy backends.
velto_add_test(NAME test_core_version SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_core_version.cpp
  LIBS velto_core_version velto_parse Qt6::Core)
target_compile_definitions(test_core_version PRIVATE VELTO_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")

# The controller test signals the core with ::kill: POSIX only.
if(UNIX)
  velto_add_test(NAME test_vpn_controller SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_vpn_controller.cpp
    LIBS velto_tunnel velto_fake_proxy TIMEOUT 180)
  target_compile_definitions(test_vpn_controller PRIVATE
    FAKE_CORE_PATH="$<TARGET_FILE:fake_core>" VELTO_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  add_dependencies(test_vpn_controller fake_core)
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  velto_add_test(NAME test_linux_system_proxy SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_linux_system_proxy.cpp
    LIBS velto_sysproxy_linux)
endif()

# velto-sub prints the document the app would write for a given core, or the app's refusal.
add_test(NAME velto_sub_core_version_current
  COMMAND velto-sub config --core-version 1.14.0-alpha.2 ${PROJECT_SOURCE_DIR}/tests/data/one_link.txt)
set_tests_properties(velto_sub_core_version_current PROPERTIES
  PASS_REGULAR_EXPRESSION "^\\{\"log\".*\"dns\":\\{\"servers\":\\[\\{\"type\":\"https\",\"tag\":\"remote\",\"server\":\"1\\.1\\.1\\.1\",\"detour\":\"proxy\"\\},\\{\"type\":\"local\",\"tag\":\"local\"\\}\\],\"final\":\"remote\"\\}.*\"rules\":\\[\\{\"action\":\"sniff\"\\}.*\"default_domain_resolver\":\"local\"\\}\\}\n$")
add_test(NAME velto_sub_core_version_too_old
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:velto-sub> -DINPUT=${PROJECT_SOURCE_DIR}/tests/data/one_link.txt
          -P ${CMAKE_CURRENT_LIST_DIR}/velto_sub_too_old.cmake.in)
