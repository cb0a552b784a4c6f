# The public half of the release key the updater and the version check trust: 64
# hex digits, given as -DQUORVIA_RELEASE_KEY=<hex> or read from
# cmake/release-key.pub (both made by scripts/sign-release.py keygen). Without one
# the build installs no update, and says so here.

# qv_release_key_source(<out> <dir> <hex>): writes <dir>/ReleaseKeyValue.cpp, which
# defines qv::update::builtInReleaseKey() with that key (empty: none); its path in out.
function(qv_release_key_source out dir hex)
  set(_qv_key_hex "${hex}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/ReleaseKeyValue.cpp.in ${dir}/ReleaseKeyValue.cpp @ONLY)
  set(${out} ${dir}/ReleaseKeyValue.cpp PARENT_SCOPE)
endfunction()

# qv_read_release_key(<out> <value> <file>): value, else the file's content, checked.
function(qv_read_release_key out value file)
  set(_key "${value}")
  if(NOT _key AND EXISTS ${file})
    file(READ ${file} _key)
  endif()
  string(STRIP "${_key}" _key)
  string(LENGTH "${_key}" _len)
  if(_key AND (NOT _key MATCHES "^[0-9a-fA-F]+$" OR NOT _len EQUAL 64))
    message(FATAL_ERROR "The release key must be 64 hex digits: ${_key}")
  endif()
  set(${out} "${_key}" PARENT_SCOPE)
endfunction()

set(QUORVIA_RELEASE_KEY "" CACHE STRING "Public release key (64 hex digits); empty: cmake/release-key.pub")
set(_qv_key_file ${PROJECT_SOURCE_DIR}/cmake/release-key.pub)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_qv_key_file})
qv_read_release_key(_qv_release_key "${QUORVIA_RELEASE_KEY}" ${_qv_key_file})
if(NOT _qv_release_key)
  message(WARNING "No release key (QUORVIA_RELEASE_KEY or cmake/release-key.pub): this build's version check "
                  "and updater refuse every update. See README.md, Releases.")
endif()
