# The factory that picks this machine's system-proxy backend.
add_library(velto_sysproxy STATIC ${CMAKE_CURRENT_LIST_DIR}/system_proxy_factory.cpp)
target_include_directories(velto_sysproxy PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(velto_sysproxy PUBLIC Qt6::Core QCoro6::Core PRIVATE velto_options)
if(WIN32)
  # The registry backend over the Qt-free helpers of platform/windows.
  target_link_libraries(velto_sysproxy PRIVATE velto_windows_proxy)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  target_link_libraries(velto_sysproxy PRIVATE velto_sysproxy_linux)
endif()
