# Linux system-proxy backends: GNOME (gsettings) and KDE (kwriteconfig5/6).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_library(velto_sysproxy_linux STATIC
    ${CMAKE_CURRENT_LIST_DIR}/linux/linux_system_proxy.h
    ${CMAKE_CURRENT_LIST_DIR}/linux/linux_system_proxy.cpp)
  target_include_directories(velto_sysproxy_linux PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(velto_sysproxy_linux PUBLIC Qt6::Core QCoro6::Core velto_process PRIVATE velto_options)
endif()
