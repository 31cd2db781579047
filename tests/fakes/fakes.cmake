# A stand-in for the proxy core (see the top of fake_core.cpp); standard library only.
add_executable(fake_core ${CMAKE_CURRENT_LIST_DIR}/fake_core.cpp)
target_link_libraries(fake_core PRIVATE velto_options)
set_target_properties(fake_core PROPERTIES AUTOMOC OFF)

# Header-only recording system-proxy backend for tests.
add_library(velto_fake_proxy INTERFACE)
target_include_directories(velto_fake_proxy INTERFACE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(velto_fake_proxy INTERFACE velto_tunnel velto_process Qt6::Core QCoro6::Core)
