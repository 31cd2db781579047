# velto-sub: command-line subscription converter (no Qt, starts fast). `velto-sub config
# --core-version X.Y.Z` fits the document to a sing-box version, as the app does.
add_executable(velto-sub ${CMAKE_CURRENT_LIST_DIR}/velto_sub/main.cpp)
target_link_libraries(velto-sub PRIVATE velto_parse velto_text velto_options)
set_target_properties(velto-sub PROPERTIES AUTOMOC OFF)
# Linked statically on Linux: the dynamic loader's work (mostly libstdc++'s relocations) was about
# 4 of the 30 ms of a `parse` run. Not with the sanitizers, whose runtime is a shared library.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT VELTO_SANITIZE)
  target_link_options(velto-sub PRIVATE -static)
endif()
