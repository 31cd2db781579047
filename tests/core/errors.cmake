velto_add_test(NAME test_errors SOURCES test_errors.cpp LIBS velto_errors)
