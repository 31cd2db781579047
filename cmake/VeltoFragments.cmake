# Each area of a folder lives in its own *.cmake fragment, so that areas can grow without
# touching a shared list. A folder's CMakeLists.txt calls velto_include_fragments().
macro(velto_include_fragments)
  file(GLOB _velto_fragments CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cmake")
  list(SORT _velto_fragments)
  foreach(_fragment IN LISTS _velto_fragments)
    include("${_fragment}")
  endforeach()
endmacro()

# velto_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [GUI] [ENV <k=v...>] [TIMEOUT <s>])
# One QtTest executable per unit; GUI tests run on the offscreen platform.
function(velto_add_test)
  cmake_parse_arguments(T "GUI" "NAME;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE velto_options Qt6::Test ${T_LIBS})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(_env "QT_QPA_PLATFORM=offscreen" "LC_ALL=C.UTF-8" ${T_ENV})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT ${T_TIMEOUT})
endfunction()
