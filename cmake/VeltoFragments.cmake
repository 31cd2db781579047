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

# A folder that holds libraries adds each subfolder that has a CMakeLists.txt.
macro(velto_add_subfolders)
  file(GLOB _velto_subfolders CONFIGURE_DEPENDS LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT _velto_subfolders)
  foreach(_subfolder IN LISTS _velto_subfolders)
    if(IS_DIRECTORY "${_subfolder}" AND EXISTS "${_subfolder}/CMakeLists.txt")
      add_subdirectory("${_subfolder}")
    endif()
  endforeach()
endmacro()

# velto_library_headers(<target>): the folder's headers are the library's public header set, and
# the folder is its only include root. Headers are included by file name; a header of another
# library is found only when its library is linked. scripts/test compiles every header alone with
# its library's usage requirements (all_verify_interface_header_sets).
function(velto_library_headers target)
  file(GLOB _headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  get_target_property(_type ${target} TYPE)
  set(_scope PUBLIC)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    set(_scope INTERFACE)
  endif()
  target_sources(${target} ${_scope} FILE_SET HEADERS BASE_DIRS "${CMAKE_CURRENT_SOURCE_DIR}" FILES ${_headers})
  set_target_properties(${target} PROPERTIES VERIFY_INTERFACE_HEADER_SETS ON)
endfunction()
