# SPDX-License-Identifier: BSD-2-Clause
# The project's one version, which lib/zerka.h holds and CMake reads from
# it, stands in every other place that names it: the Debian changelog's
# latest entry, the manual pages (the tool's, the library's and the query
# command's) and the CMake package's version file.
#   cmake -DSOURCE_DIR=<tree> -DBINARY_DIR=<build folder> -DVERSION=<x.y.z> -P tests/version.cmake
cmake_minimum_required(VERSION 3.25)
set(failures "")
file(STRINGS "${SOURCE_DIR}/debian/changelog" first LIMIT_COUNT 1)
if(NOT first MATCHES "^zerka \\(${VERSION}\\) ")
  string(APPEND failures "\n  debian/changelog: ${first}")
endif()
foreach(page man/zerka.1 man/zerka.3 man/zerka-query.1)
  file(STRINGS "${SOURCE_DIR}/${page}" title REGEX "^\\.TH ")
  if(NOT title MATCHES " \"(lib)?zerka ${VERSION}\" ")
    string(APPEND failures "\n  ${page}: ${title}")
  endif()
endforeach()
include("${BINARY_DIR}/lib/zerkaConfigVersion.cmake")
if(NOT PACKAGE_VERSION STREQUAL VERSION)
  string(APPEND failures "\n  the CMake package: ${PACKAGE_VERSION}")
endif()
set(PACKAGE_FIND_VERSION 1.2)
set(PACKAGE_FIND_VERSION_MAJOR 1)
include("${BINARY_DIR}/lib/zerkaConfigVersion.cmake")
if(NOT PACKAGE_VERSION_COMPATIBLE)
  string(APPEND failures "\n  the CMake package does not answer find_package(zerka 1.2)")
endif()
if(failures)
  message(FATAL_ERROR "not the version ${VERSION}:${failures}")
endif()
