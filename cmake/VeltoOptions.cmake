# One options target that every Velto target links: language level, warnings, Qt flags.
add_library(velto_options INTERFACE)
target_compile_features(velto_options INTERFACE cxx_std_20)
target_compile_definitions(velto_options INTERFACE
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_FOREACH)
if(MSVC)
  target_compile_options(velto_options INTERFACE /W4 /permissive- /utf-8 /Zc:__cplusplus)
else()
  target_compile_options(velto_options INTERFACE -Wall -Wextra -Wpedantic)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # QCoro's awaiters trip this GCC 12 false positive.
    target_compile_options(velto_options INTERFACE -Wno-mismatched-new-delete)
  endif()
endif()

option(VELTO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VELTO_SANITIZE)
  target_compile_options(velto_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(velto_options INTERFACE -fsanitize=address,undefined)
endif()
