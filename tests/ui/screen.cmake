velto_add_test(NAME test_home_layout SOURCES test_home_layout.cpp LIBS velto_ui)
velto_add_test(NAME test_status_panel SOURCES test_status_panel.cpp LIBS velto_ui)

velto_add_test(NAME test_home_screen SOURCES test_home_screen.cpp
  LIBS velto_ui velto_test_support velto_fake_proxy TIMEOUT 120)
target_compile_definitions(test_home_screen PRIVATE
  FAKE_CORE_PATH="$<TARGET_FILE:fake_core>" SCREENSHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/screenshots")
add_dependencies(test_home_screen fake_core)
