# Error model shared by the loader and the tunnel controller (header only).
add_library(velto_errors INTERFACE)
target_include_directories(velto_errors INTERFACE ${PROJECT_SOURCE_DIR})
target_link_libraries(velto_errors INTERFACE Qt6::Core)
