# Cross-builds Velto for Windows (x86_64) on Linux with mingw-w64, posix threads flavour (the win32
# flavour lacks std::thread). Qt and QCoro come from a mingw build of their own (scripts/windows-qt);
# moc, rcc and uic from Debian's Qt of the same version. Used by the windows-mingw preset.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and helpers built from this tree run under wine (ctest, try_run).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# The folder that holds Qt's bin/, lib/ and plugins/ for mingw: given, or made ready now. NONE for
# a tree without Qt (scripts/test.d/windows.sh builds tests/windows alone).
if(NOT VELTO_WINDOWS_QT_PREFIX AND DEFINED ENV{VELTO_WINDOWS_QT_PREFIX})
  set(VELTO_WINDOWS_QT_PREFIX "$ENV{VELTO_WINDOWS_QT_PREFIX}")
endif()
if(NOT VELTO_WINDOWS_QT_PREFIX STREQUAL "NONE")
  if(NOT VELTO_WINDOWS_QT_PREFIX)
    execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-qt"
                    OUTPUT_VARIABLE _velto_qt_cache OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE _velto_qt_result)
    if(NOT _velto_qt_result EQUAL 0)
      message(FATAL_ERROR "scripts/windows-qt could not make Qt for mingw ready")
    endif()
    set(VELTO_WINDOWS_QT_PREFIX "${_velto_qt_cache}/qt6-mingw")
  endif()
  set(VELTO_WINDOWS_QT_PREFIX "${VELTO_WINDOWS_QT_PREFIX}" CACHE PATH "Qt and QCoro built for mingw-w64 (NONE: no Qt)")
  set(ENV{VELTO_WINDOWS_QT_PREFIX} "${VELTO_WINDOWS_QT_PREFIX}") # for try_compile's own runs

  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
  # Root path the Qt prefix and prefix path its lib/cmake: the two must not be one and the same.
  list(PREPEND CMAKE_FIND_ROOT_PATH "${VELTO_WINDOWS_QT_PREFIX}")
  list(PREPEND CMAKE_PREFIX_PATH "${VELTO_WINDOWS_QT_PREFIX}/lib/cmake")
  list(PREPEND CMAKE_MODULE_PATH "${VELTO_WINDOWS_QT_PREFIX}/lib/cmake/Qt6/platforms")
endif()

# nlohmann_json is header-only: Debian's headers serve, through a package of our own that exposes
# them without the rest of the host's /usr/include.
set(nlohmann_json_DIR "${CMAKE_CURRENT_LIST_DIR}/mingw-w64" CACHE PATH "" FORCE)
