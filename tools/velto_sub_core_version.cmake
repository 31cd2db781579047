# `velto-sub config --core-version X.Y.Z` fits the document to a sing-box version, as the app does.
target_link_libraries(velto-sub PRIVATE velto_core_version)
