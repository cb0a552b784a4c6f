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

# qv_test_folder(<folder> [SHARDS n] [DEPS libs...])
# One GoogleTest program per test folder, from every .cpp in it. ctest runs it as n
# shards (GoogleTest's GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX), each one process
# that runs every n-th test of the program: a process per test would spend most of
# the suite's time starting programs (loading Qt, fonts, the sanitizers' shadow
# memory). The test main gives every test the working folder and environment the
# process started with. One test alone: bin/test_<folder> --gtest_filter=Suite.Name
function(qv_test_folder folder)
  cmake_parse_arguments(ARG "" "SHARDS" "DEPS" ${ARGN})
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
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  qv_add_test_shards(${_t} ${ARG_SHARDS})
endfunction()

# qv_add_test_shards(<program> <n>): the program's n shards as ctest tests
# <program>.<i>of<n>. The slowest shards run about a minute under the sanitizers
# (test_devicelink.1of4: 64 s beside a build); the limit leaves ample room for a
# loaded machine. A single hung test is ended sooner by the test main's watchdog,
# which prints the threads' stacks.
function(qv_add_test_shards program n)
  foreach(_i RANGE 1 ${n})
    math(EXPR _index "${_i} - 1")
    set(_name ${program}.${_i}of${n})
    add_test(NAME ${_name} COMMAND ${program})
    set_tests_properties(${_name} PROPERTIES TIMEOUT 600 ENVIRONMENT
      "QUORVIA_SOURCE_DIR=${PROJECT_SOURCE_DIR};GTEST_TOTAL_SHARDS=${n};GTEST_SHARD_INDEX=${_index}")
  endforeach()
endfunction()
