# qv_folder_library(<name> [DEPS libs...])
# Builds every .cpp/.h of the calling folder (not its sub-folders) into the
# static library qv_<name>. New files need no edit here.
function(qv_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  set(_cpp ${_src})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(NOT _cpp)
    # a folder with nothing built yet: its links and include path only
    add_library(qv_${name} INTERFACE)
    target_include_directories(qv_${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(qv_${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(qv_${name} STATIC ${_src})
  qv_unity(qv_${name})
  target_include_directories(qv_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(qv_${name} PUBLIC ${ARG_DEPS})
endfunction()

# qv_test_folder(<folder> [DEPS libs...])
# One GoogleTest program per test folder, from every .cpp in it.
function(qv_test_folder folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT _src)
    return()
  endif()
  set(_t test_${folder})
  add_executable(${_t} ${_src})
  qv_unity(${_t})
  target_link_libraries(${_t} PRIVATE qv_testkit ${ARG_DEPS})
  # tests copy the built template database and run the built programs
  add_dependencies(${_t} template_db shipped_files)
  # One variable: a list here would keep only its first entry. The test main
  # sets the offscreen platform itself.
  gtest_discover_tests(${_t} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300
                       ENVIRONMENT "QUORVIA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
