# libFuzzer targets, one per reader of outside input. Clang only; built when VELTO_BUILD_FUZZ=ON
# (scripts/fuzz and scripts/test.d/fuzz.sh use their own build folder, build/fuzz).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VELTO_BUILD_FUZZ needs clang (CC=clang CXX=clang++), got ${CMAKE_CXX_COMPILER_ID}")
endif()

# Clang 14 cannot emit the function check together with coverage in coroutine code ("Cannot
# represent a difference across sections"); the rest of UBSan stays on.
set(_velto_ubsan -fsanitize=undefined -fno-sanitize=function -fno-sanitize-recover=undefined)
set(_velto_fuzz_flags -fsanitize=fuzzer,address ${_velto_ubsan} -fno-omit-frame-pointer)
# The readers' own code must carry coverage and sanitizer instrumentation too.
foreach(_lib velto_text velto_parse velto_services velto_net)
  target_compile_options(${_lib} PRIVATE -fsanitize=fuzzer-no-link,address ${_velto_ubsan})
endforeach()

function(velto_add_fuzzer name)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE velto_options ${ARGN})
  target_compile_options(${name} PRIVATE ${_velto_fuzz_flags})
  target_link_options(${name} PRIVATE ${_velto_fuzz_flags})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  set_property(GLOBAL APPEND PROPERTY VELTO_FUZZ_TARGETS ${name})
endfunction()

velto_add_fuzzer(fuzz_parse_body velto_parse velto_text)
velto_add_fuzzer(fuzz_base64 velto_parse)
velto_add_fuzzer(fuzz_percent velto_parse velto_text)
velto_add_fuzzer(fuzz_uri velto_parse velto_text)
velto_add_fuzzer(fuzz_vmess velto_parse velto_text)
velto_add_fuzzer(fuzz_status_answer velto_services velto_net)
velto_add_fuzzer(fuzz_update_answer velto_services velto_net)

# One target that builds them all: cmake --build build/fuzz --target velto_fuzzers
get_property(_velto_fuzzers GLOBAL PROPERTY VELTO_FUZZ_TARGETS)
add_custom_target(velto_fuzzers DEPENDS ${_velto_fuzzers})
