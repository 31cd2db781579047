# Tunnel: the core's version and the document fitted to it (Qt-free, for velto-sub too), child
# processes, and the controller.
add_library(velto_core_version STATIC
  ${CMAKE_CURRENT_LIST_DIR}/core_version.h ${CMAKE_CURRENT_LIST_DIR}/core_version.cpp)
target_include_directories(velto_core_version PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(velto_core_version PUBLIC nlohmann_json::nlohmann_json PRIVATE velto_options)
set_target_properties(velto_core_version PROPERTIES AUTOMOC OFF POSITION_INDEPENDENT_CODE ON)

add_library(velto_process STATIC
  ${CMAKE_CURRENT_LIST_DIR}/child_process.h ${CMAKE_CURRENT_LIST_DIR}/child_process.cpp)
target_include_directories(velto_process PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(velto_process PUBLIC Qt6::Core QCoro6::Core PRIVATE velto_options)
if(WIN32)
  target_link_libraries(velto_process PRIVATE velto_win)
endif()

add_library(velto_tunnel STATIC
  ${CMAKE_CURRENT_LIST_DIR}/system_proxy.h
  ${CMAKE_CURRENT_LIST_DIR}/core_version_query.h ${CMAKE_CURRENT_LIST_DIR}/core_version_query.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vpn_controller.h ${CMAKE_CURRENT_LIST_DIR}/vpn_controller.cpp)
target_include_directories(velto_tunnel PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(velto_tunnel
  PUBLIC Qt6::Core QCoro6::Core velto_errors velto_parse velto_core_version velto_process velto_sysproxy velto_net
  PRIVATE velto_options)
