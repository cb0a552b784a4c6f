# Build speed: one precompiled header shared by every C++ target, and unity
# builds (several .cpp files compiled as one) in every folder library and test
# program.
#
# qv_pch is a small library whose only job is to compile cmake/pch.h once;
# qv_tune_targets() makes every other C++ target of the tree reuse it. Every
# target compiles with the same flags (the global options, -fPIC through Qt),
# which a reused GCC header needs. A target created later inherits both speed-ups
# without an edit: unity through qv_folder_library and qv_test_folder, the header
# through the walk at the end of the top CMakeLists.txt.

option(QUORVIA_PCH "Share one precompiled header between all targets" ON)
option(QUORVIA_UNITY "Compile each target's .cpp files in batches (unity build)" ON)
set(QUORVIA_UNITY_BATCH 16 CACHE STRING "How many .cpp files one unity batch holds")
# The test programs' own files (GoogleTest and Qt Test macros, fixtures) compile at
# -O1, in about half the time -O2 takes; the code they test keeps the build's level
# in its libraries. Empty: the build's level everywhere.
set(QUORVIA_TEST_OPT "-O1" CACHE STRING "Optimisation level of the test programs' own files")

# lld links the tree's sixty programs in a third of the time GNU ld takes; GNU ld
# where lld is not installed.
option(QUORVIA_LLD "Link with lld where it is installed" ON)
if(QUORVIA_LLD)
  find_program(QUORVIA_LLD_PROGRAM ld.lld)
  if(QUORVIA_LLD_PROGRAM)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# qv_unity(<target>): the folder libraries and the test programs compile their
# files in batches; benchmark programs are one file each. A batch joins its files'
# anonymous namespaces, so two files of a folder must not define the same name
# there (the compiler says so). GCC warns of every test class whose fixture lives
# in an anonymous namespace of an included file: here that is the batch, not a
# header shared by other files, so that warning is off for the batches.
function(qv_unity target)
  if(QUORVIA_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUORVIA_UNITY_BATCH})
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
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
    if(NOT _type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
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
    qv_trim_moc(${t})
  endforeach()
endfunction()

# qv_trim_moc(<target>): most programs (tests, benchmarks, helper programs) have
# nothing for moc, or include the .moc of their own .cpp files; their generated
# mocs_compilation.cpp is then empty, and compiling it with the shared header
# costs a second or two each. A target none of whose files declares a Qt object
# gets no moc step at all; one whose headers declare none compiles that empty file
# without the shared header.
function(qv_trim_moc t)
  get_target_property(_automoc ${t} AUTOMOC)
  if(NOT _automoc)
    return()
  endif()
  get_target_property(_src ${t} SOURCES)
  get_target_property(_dir ${t} SOURCE_DIR)
  set(_any FALSE)
  set(_header FALSE)
  foreach(_f IN LISTS _src)
    if(NOT IS_ABSOLUTE ${_f})
      set(_f ${_dir}/${_f})
    endif()
    if(NOT EXISTS ${_f} OR NOT _f MATCHES "\\.(cpp|h)$")
      continue()
    endif()
    file(STRINGS ${_f} _qt REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|#include \"[^\"]*\\.moc\"")
    if(_qt)
      set(_any TRUE)
      if(_f MATCHES "\\.h$")
        set(_header TRUE)
      endif()
    endif()
  endforeach()
  if(NOT _any)
    set_target_properties(${t} PROPERTIES AUTOMOC OFF)
  elseif(NOT _header)
    get_target_property(_bin ${t} BINARY_DIR)
    set_source_files_properties(${_bin}/${t}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${t}
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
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
