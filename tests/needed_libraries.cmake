# SPDX-License-Identifier: BSD-2-Clause
# Checks that the tool's binary needs no shared library but libc (and, on
# some hosts, the dynamic loader that libc names).
#   cmake -DREADELF=<readelf> -DBINARY=<zerka> -P tests/needed_libraries.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${READELF} -d ${BINARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} -d ${BINARY} failed")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]]*\\]" needed "${dynamic}")
set(others "")
foreach(line ${needed})
  string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" library "${line}")
  if(NOT library STREQUAL "libc.so.6" AND NOT library MATCHES "^ld(-linux[^/]*|64)?\\.so")
    list(APPEND others "${library}")
  endif()
endforeach()
if(NOT needed MATCHES "libc\\.so\\.6")
  message(FATAL_ERROR "${BINARY} does not name libc.so.6:\n${dynamic}")
endif()
if(others)
  message(FATAL_ERROR "${BINARY} needs more than libc: ${others}")
endif()
