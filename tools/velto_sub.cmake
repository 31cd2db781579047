# velto-sub: command-line subscription converter (no Qt, starts fast). `velto-sub config
# --core-version X.Y.Z` fits the document to a sing-box version, as the app does.
add_executable(velto-sub ${CMAKE_CURRENT_LIST_DIR}/velto_sub/main.cpp)
target_link_libraries(velto-sub PRIVATE velto_parse velto_text velto_options)
set_target_properties(velto-sub PROPERTIES AUTOMOC OFF)
