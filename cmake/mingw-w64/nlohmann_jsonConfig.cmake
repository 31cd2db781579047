# Debian's nlohmann_json headers for a mingw-w64 build: an include folder that holds nothing but
# them (a link to /usr/include/nlohmann), so that no Linux header is found by mistake.
set(_velto_json_headers /usr/include/nlohmann)
if(NOT EXISTS "${_velto_json_headers}/json.hpp")
  set(nlohmann_json_FOUND FALSE)
  set(nlohmann_json_NOT_FOUND_MESSAGE "nlohmann-json3-dev is not installed")
  return()
endif()
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(_velto_json_include "${CMAKE_BINARY_DIR}/host-headers/nlohmann_json")
  file(MAKE_DIRECTORY "${_velto_json_include}")
  file(CREATE_LINK "${_velto_json_headers}" "${_velto_json_include}/nlohmann" SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_velto_json_include}")
endif()
