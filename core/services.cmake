# Account status and update check.
if(NOT VELTO_GATEWAY MATCHES "^https://[A-Za-z0-9.-]+$")
  message(FATAL_ERROR "VELTO_GATEWAY must be an https origin without path or port, e.g. https://gateway.example.com (got '${VELTO_GATEWAY}')")
endif()

# The answer readers alone: no network, no coroutines (fuzz targets instrument them by themselves).
add_library(velto_service_answers STATIC
  ${CMAKE_CURRENT_LIST_DIR}/service_json.h ${CMAKE_CURRENT_LIST_DIR}/service_json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/service_answers.cpp)
target_include_directories(velto_service_answers PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(velto_service_answers
  PUBLIC Qt6::Core QCoro6::Core
  PRIVATE velto_parse velto_options nlohmann_json::nlohmann_json)
set_target_properties(velto_service_answers PROPERTIES AUTOMOC OFF POSITION_INDEPENDENT_CODE ON)

add_library(velto_services STATIC
  ${CMAKE_CURRENT_LIST_DIR}/status_service.h ${CMAKE_CURRENT_LIST_DIR}/status_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_service.h ${CMAKE_CURRENT_LIST_DIR}/update_service.cpp)
target_include_directories(velto_services PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(velto_services PRIVATE VELTO_GATEWAY_ORIGIN="${VELTO_GATEWAY}")
target_link_libraries(velto_services
  PUBLIC velto_service_answers Qt6::Core QCoro6::Core
  PRIVATE velto_net velto_options)
set_target_properties(velto_services PROPERTIES POSITION_INDEPENDENT_CODE ON)
