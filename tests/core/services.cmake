velto_add_test(NAME test_status_service SOURCES test_status_service.cpp
  LIBS velto_services velto_net velto_test_support)
velto_add_test(NAME test_update_service SOURCES test_update_service.cpp
  LIBS velto_services velto_test_support)
