# Build speed: one precompiled header shared by every C++ target, and unity
# builds (several .cpp files compiled as one) in every folder library.
#
# qv_pch is a small library whose only job is to compile cmake/pch.h once;
# qv_tune_targets() makes every other C++ target of the tree reuse it. Every
# target compiles with the same flags (the global options, -fPIC through Qt),
# which a reused GCC header needs. A target created later inherits both speed-ups
# without an edit: unity through qv_folder_library, the header through the walk
# at the end of the top CMakeLists.txt.

option(QUORVIA_PCH "Share one precompiled header between all targets" ON)
option(QUORVIA_UNITY "Compile each target's .cpp files in batches (unity build)" ON)
set(QUORVIA_UNITY_BATCH 8 CACHE STRING "How many .cpp files one unity batch holds")
# The test programs' own files (GoogleTest and Qt Test macros, fixtures) compile at
# -O1, in about half the time -O2 takes; the code they test keeps the build's level
# in its libraries. Empty: the build's level everywhere.
set(QUORVIA_TEST_OPT "-O1" CACHE STRING "Optimisation level of the test programs' own files")

# qv_unity(<target>): the folder libraries compile their files in batches; test
# and benchmark programs compile file by file (their fixtures live in anonymous
# namespaces, which a batch would join).
function(qv_unity target)
  if(QUORVIA_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUORVIA_UNITY_BATCH})
  endif()
endfunction()

if(QUORVIA_PCH)
  add_library(qv_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch.cpp)
  target_link_libraries(qv_pch PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql Qt6::Network)
  target_precompile_headers(qv_pch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pch.h)
endif()

# qv_collect_targets(<out> <dir>): every build target below <dir>
function(qv_collect_targets out dir)
  get_property(_t DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_s IN LISTS _subs)
    qv_collect_targets(_more ${_s})
    list(APPEND _t ${_more})
  endforeach()
  set(${out} ${_t} PARENT_SCOPE)
endfunction()

# qv_link_closure(<target> <out>): <target> and every target it links, directly
# or through others.
function(qv_link_closure target out)
  set(_seen "")
  set(_todo ${target})
  while(_todo)
    list(POP_FRONT _todo _t)
    if(NOT TARGET ${_t})
      continue()
    endif()
    get_target_property(_alias ${_t} ALIASED_TARGET)
    if(_alias)
      set(_t ${_alias})
    endif()
    if(_t IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_t})
    get_target_property(_type ${_t} TYPE)
    set(_links "")
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_direct ${_t} LINK_LIBRARIES)
      if(_direct)
        list(APPEND _links ${_direct})
      endif()
    endif()
    get_target_property(_iface ${_t} INTERFACE_LINK_LIBRARIES)
    if(_iface)
      list(APPEND _links ${_iface})
    endif()
    foreach(_l IN LISTS _links)
      if(TARGET ${_l})
        list(APPEND _todo ${_l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

# qv_tune_targets(): one walk over the tree's targets, made at the end of the top
# CMakeLists.txt so that it sees every target.
#
# The shared header: every static library and executable built from C++ sources
# reuses one, the test programs (which link qv_testkit) qv_pch_test's, with
# GoogleTest and Qt Test, the others qv_pch's. GCC uses a reused header only where
# the same QT_*_LIB macros are defined as when it was made, so a target must link
# all of the header's Qt modules: the small ones on Qt Core alone (the simulators,
# the benchmarks' plain main) keep to their own includes, as do shared libraries
# (built with other flags) and targets marked QUORVIA_NO_PCH.
#
# QUORVIA_TEST_OPT goes on every executable that links the test kit (the test
# programs) and on the test programs' shared header, so the header is made with
# the flags of the files that reuse it.
function(qv_tune_targets)
  if(QUORVIA_TEST_OPT AND TARGET qv_pch_test)
    target_compile_options(qv_pch_test PRIVATE ${QUORVIA_TEST_OPT})
  endif()
  qv_collect_targets(_all ${PROJECT_SOURCE_DIR})
  foreach(t IN LISTS _all)
    if(t STREQUAL "qv_pch" OR t STREQUAL "qv_pch_test")
      continue()
    endif()
    get_target_property(_type ${t} TYPE)
    if(NOT _type STREQUAL "STATIC_LIBRARY" AND NOT _type STREQUAL "EXECUTABLE")
      continue()
    endif()
    qv_link_closure(${t} _links)
    set(_test FALSE)
    if("qv_testkit" IN_LIST _links AND NOT t STREQUAL "qv_testkit")
      set(_test TRUE)
    endif()
    if(QUORVIA_TEST_OPT AND _test AND _type STREQUAL "EXECUTABLE")
      target_compile_options(${t} PRIVATE ${QUORVIA_TEST_OPT})
    endif()
    if(QUORVIA_PCH)
      qv_reuse_pch(${t} "${_links}" ${_test})
    endif()
  endforeach()
endfunction()

# qv_reuse_pch(<target> <link closure> <is a test program>): the shared header for
# one target, where it can take it.
function(qv_reuse_pch t links test)
  get_target_property(_skip ${t} QUORVIA_NO_PCH)
  if(_skip)
    return()
  endif()
  get_target_property(_src ${t} SOURCES)
  list(FILTER _src INCLUDE REGEX "\\.cpp$")
  if(NOT _src)
    return()
  endif()
  foreach(_m Core Gui Widgets Sql Network)
    if(NOT "Qt6::${_m}" IN_LIST links)
      return()
    endif()
  endforeach()
  if(TARGET qv_pch_test AND test)
    target_precompile_headers(${t} REUSE_FROM qv_pch_test)
  else()
    target_precompile_headers(${t} REUSE_FROM qv_pch)
  endif()
endfunction()
