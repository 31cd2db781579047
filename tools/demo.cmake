# The demo: a loopback subscription and gateway server (scripts/demo). Not part of the app.
# POSIX only: it reads its commands from a pipe with ::read; scripts/demo runs on Linux.
if(NOT UNIX)
  return()
endif()

add_library(velto_demo_server STATIC
  ${CMAKE_CURRENT_LIST_DIR}/demo/demo_server.h ${CMAKE_CURRENT_LIST_DIR}/demo/demo_server.cpp)
target_include_directories(velto_demo_server PUBLIC ${CMAKE_CURRENT_LIST_DIR}/demo)
target_link_libraries(velto_demo_server PUBLIC Qt6::Core Qt6::Network PRIVATE velto_options)

add_executable(velto-demo-server ${CMAKE_CURRENT_LIST_DIR}/demo/demo_main.cpp)
target_link_libraries(velto-demo-server PRIVATE velto_demo_server velto_options)

# Where the screen puts the orb for a window size (the demo and the wine stage tap it).
add_executable(velto-demo-layout ${CMAKE_CURRENT_LIST_DIR}/demo/demo_layout.cpp)
target_link_libraries(velto-demo-layout PRIVATE velto_screen velto_options)
