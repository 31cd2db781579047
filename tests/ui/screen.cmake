velto_add_test(NAME test_home_layout SOURCES test_home_layout.cpp LIBS velto_ui)
velto_add_test(NAME test_status_panel SOURCES test_status_panel.cpp LIBS velto_ui)
