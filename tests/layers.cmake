# SPDX-License-Identifier: BSD-2-Clause
# Checks the include graph against the layers of the house: a file may
# include files of its own layer and of the layers below it; the two modes
# never include each other, nor do the two tops, the library (lib/) and the
# command line (cli/). The tests and the fuzz targets may include any layer
# of the tool and the tests' own support/ and reference/ (as "support/...",
# never by a path through tests/); the plain sieve of reference/ uses no
# more than the layout, so it stays a second way to the table; the
# library's benchmark (bench/), the shell's query command (query/) and the
# Python module (python/) reach the library by its public headers alone, as
# any program does, and the query command the process layer's helpers of
# standard output and of the run's start too. A name alone is a file of the
# includer's own folder. Every folder that holds sources must have a layer
# here.
#   cmake -DSOURCE_DIR=<tree> [-DBINARY_DIR=<build folder>] -P tests/layers.cmake
cmake_minimum_required(VERSION 3.25)
# Layer of a folder -> the folders its files may include from, or single
# files of them.
set(below_the_tops "platform;process;table;table/generate;table/list;table/range")
set(allowed_platform "platform")
set(allowed_process "platform;process")
set(allowed_table "platform;process;table")
set(allowed_table/generate "platform;process;table;table/generate")
set(allowed_table/list "platform;process;table;table/list")
set(allowed_table/range "platform;process;table;table/generate;table/list;table/range")
set(allowed_lib "${below_the_tops};lib")
set(allowed_cli "${below_the_tops};cli")
set(allowed_tests "${below_the_tops};lib;cli;support;reference")
set(allowed_tests/reference "platform;process;table;reference")
set(allowed_fuzz "${below_the_tops};lib;cli;support;reference")
set(allowed_bench "lib/zerka.h;lib/zerka.hpp")
set(allowed_python "lib/zerka.h;lib/zerka.hpp")
set(allowed_query "lib/zerka.h;lib/zerka.hpp;process;query")
set(layers platform process table table/generate table/list table/range lib cli query tests tests/reference
  fuzz bench python)

# The layer of a folder: the longest layer that is the folder or holds it
# (lib/ and its subfolders are one layer, as are tests/ and tests/support/;
# table/ and table/list/ are two).
function(layer_of folder result)
  set(found "")
  foreach(layer ${layers})
    string(LENGTH "${layer}" length)
    string(LENGTH "${found}" found_length)
    if((folder STREQUAL layer OR folder MATCHES "^${layer}/") AND length GREATER found_length)
      set(found "${layer}")
    endif()
  endforeach()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

set(failures "")
file(GLOB top_entries RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(sources "")
foreach(entry ${top_entries})
  # Build folders (build/ or any named so, CMake's own, and BINARY_DIR when
  # given) and the repository's are not the tree's.
  if(IS_DIRECTORY "${SOURCE_DIR}/${entry}" AND NOT entry MATCHES "^(build.*|CMakeFiles|\\..*)$")
    file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}"
      "${SOURCE_DIR}/${entry}/*.cpp" "${SOURCE_DIR}/${entry}/*.hpp"
      "${SOURCE_DIR}/${entry}/*.c" "${SOURCE_DIR}/${entry}/*.h")
    foreach(source ${found})
      set(in_binary_dir -1)
      if(DEFINED BINARY_DIR AND NOT BINARY_DIR STREQUAL SOURCE_DIR)
        string(FIND "${SOURCE_DIR}/${source}" "${BINARY_DIR}/" in_binary_dir)
      endif()
      if(NOT in_binary_dir EQUAL 0)
        list(APPEND sources "${source}")
      endif()
    endforeach()
  endif()
endforeach()

foreach(source ${sources})
  get_filename_component(folder "${source}" DIRECTORY)
  layer_of("${folder}" layer)
  if(layer STREQUAL "")
    string(APPEND failures "\n  ${source}: a folder with no layer")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
    get_filename_component(included_folder "${included}" DIRECTORY)
    if(included_folder STREQUAL "")
      continue()  # a name alone: a file of the includer's own folder
    endif()
    layer_of("${included_folder}" included_layer)
    if(NOT included IN_LIST allowed_${layer} AND NOT included_folder IN_LIST allowed_${layer} AND
       (included_layer STREQUAL "" OR NOT included_layer IN_LIST allowed_${layer}))
      string(APPEND failures "\n  ${source}: ${line}")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "includes against the layers:${failures}")
endif()
