# Preference store, subscription settings, HTTP client and subscription loader.
add_library(velto_net STATIC
  ${CMAKE_CURRENT_LIST_DIR}/preference_store.h ${CMAKE_CURRENT_LIST_DIR}/preference_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/subscription_store.h ${CMAKE_CURRENT_LIST_DIR}/subscription_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_client.h ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sub_service.h ${CMAKE_CURRENT_LIST_DIR}/sub_service.cpp)
target_include_directories(velto_net PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(velto_net
  PUBLIC velto_parse velto_errors Qt6::Core Qt6::Network QCoro6::Core QCoro6::Network
  PRIVATE velto_options)
set_target_properties(velto_net PROPERTIES POSITION_INDEPENDENT_CODE ON)
