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

# ctest's limit on the clock for a test program. A busy machine stretches a working
# test's time on the clock without limit, so ctest does not judge it: the test main's
# watchdog ends a test that makes no progress (no CPU used by it or by what it started
# for two minutes) with its threads' stacks, or one that runs past 45 minutes. ctest's
# limit lies beyond that, for a program that hangs outside a test.
set(QV_TEST_CLOCK_TIMEOUT 3000)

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
  # A kill test starts its child again and again (a whole run, then a run killed at each
  # drawn step): a minute or more under the sanitizers. Each such suite (its name ends in
  # Kill) is a ctest test of its own, started first, and the shards leave it out, so that
  # two of them never queue behind each other in one shard on a loaded machine.
  set(_kills "")
  foreach(_f IN LISTS _src)
    file(STRINGS ${_f} _lines REGEX "^TEST(_F)?\\([A-Za-z0-9_]*Kill,")
    foreach(_l IN LISTS _lines)
      string(REGEX REPLACE "^TEST(_F)?\\(([A-Za-z0-9_]*Kill),.*" "\\2" _suite "${_l}")
      list(APPEND _kills ${_suite})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES _kills)
  foreach(_suite IN LISTS _kills)
    set(_name ${_t}.${_suite})
    add_test(NAME ${_name} COMMAND ${_t} --gtest_filter=${_suite}.*)
    set_tests_properties(${_name} PROPERTIES TIMEOUT ${QV_TEST_CLOCK_TIMEOUT} COST 1000 ENVIRONMENT
      "QUORVIA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endforeach()
  qv_add_test_shards(${_t} ${ARG_SHARDS} "${_kills}")
endfunction()

# qv_add_test_shards(<program> <n>): the program's n shards as ctest tests
# <program>.<i>of<n>. The slowest shards run about a minute under the sanitizers
# (test_devicelink.1of4: 64 s beside a build).
function(qv_add_test_shards program n)
  # the suites run on their own (ARGV2) are left out of every shard
  set(_filter "")
  if(ARGC GREATER 2 AND NOT "${ARGV2}" STREQUAL "")
    list(TRANSFORM ARGV2 APPEND ".*" OUTPUT_VARIABLE _own)
    list(JOIN _own ":" _own)
    set(_filter "--gtest_filter=-${_own}")
  endif()
  foreach(_i RANGE 1 ${n})
    math(EXPR _index "${_i} - 1")
    set(_name ${program}.${_i}of${n})
    add_test(NAME ${_name} COMMAND ${program} ${_filter})
    set_tests_properties(${_name} PROPERTIES TIMEOUT ${QV_TEST_CLOCK_TIMEOUT} ENVIRONMENT
      "QUORVIA_SOURCE_DIR=${PROJECT_SOURCE_DIR};GTEST_TOTAL_SHARDS=${n};GTEST_SHARD_INDEX=${_index}")
  endforeach()
endfunction()
