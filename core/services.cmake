# Account status and update check.
if(NOT VELTO_GATEWAY MATCHES "^https://[A-Za-z0-9.-]+$")
  message(FATAL_ERROR "VELTO_GATEWAY must be an https origin without path or port, e.g. https://gateway.example.com (got '${VELTO_GATEWAY}')")
endif()

add_library(velto_services STATIC
  ${CMAKE_CURRENT_LIST_DIR}/service_json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_service.cpp)
target_include_directories(velto_services PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(velto_services PRIVATE VELTO_GATEWAY_ORIGIN="${VELTO_GATEWAY}")
target_link_libraries(velto_services
  PUBLIC Qt6::Core QCoro6::Core
  PRIVATE velto_net velto_options nlohmann_json::nlohmann_json)
set_target_properties(velto_services PROPERTIES POSITION_INDEPENDENT_CODE ON)
