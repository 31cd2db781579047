# Windows only: the registry and window probe that tests/e2e/windows_app.py keeps running beside
# velto.exe under wine (scripts/test.d/windows-app.sh). Self-contained, so that wine needs no
# runtime DLLs for it.
if(WIN32)
  add_executable(velto_probe ${CMAKE_CURRENT_LIST_DIR}/velto_probe.cpp)
  target_compile_definitions(velto_probe PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  target_link_libraries(velto_probe PRIVATE velto_options advapi32 user32 gdi32 wininet)
  set_target_properties(velto_probe PROPERTIES AUTOMOC OFF)
  if(MINGW)
    target_link_options(velto_probe PRIVATE -static)
  endif()
endif()
