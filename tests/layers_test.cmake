# SPDX-License-Identifier: BSD-2-Clause
# Holds tests/layers.cmake to its rules: in a scratch tree, each include
# against the layers must be refused by name, and a tree of allowed ones
# must pass.
#   cmake -DCHECK=<tests/layers.cmake> -DSCRATCH=<folder> -P tests/layers_test.cmake
cmake_minimum_required(VERSION 3.25)

# Makes a tree of `files`, each "path:included path" (nothing after the
# colon: no include), and runs the check on it; its output in `output`, its
# result in `result`.
function(check_tree files output result)
  file(REMOVE_RECURSE "${SCRATCH}")
  foreach(entry ${files})
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 path)
    list(LENGTH parts count)
    set(text "// a file of the scratch tree\n")
    if(count GREATER 1)
      list(GET parts 1 included)
      string(APPEND text "#include \"${included}\"\n")
    endif()
    file(WRITE "${SCRATCH}/${path}" "${text}")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SCRATCH} -P ${CHECK}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  set(${output} "${out}${err}" PARENT_SCOPE)
  set(${result} "${status}" PARENT_SCOPE)
endfunction()

set(failures "")

# Includes that every layer may make, and names alone.
set(allowed
  "platform/a.hpp:"
  "process/a.cpp:platform/a.hpp"
  "table/a.cpp:process/a.hpp"
  "table/generate/a.cpp:table/a.hpp"
  "table/list/a.cpp:table/a.hpp"
  "table/range/a.cpp:table/generate/a.hpp"
  "table/range/b.cpp:table/list/a.hpp"
  "lib/a.cpp:table/list/a.hpp"
  "lib/c.cpp:table/range/a.hpp"
  "lib/include/a.h:lib/b.h"
  "lib/b.cpp:a.h"
  "cli/a.cpp:table/generate/a.hpp"
  "tests/a.cpp:lib/include/a.h"
  "tests/c.cpp:table/range/a.hpp"
  "tests/b.cpp:cli/a.hpp"
  "tests/support/a.cpp:support/b.hpp"
  "tests/reference/a.cpp:table/a.hpp"
  "fuzz/a.cpp:support/a.hpp"
  "fuzz/b.cpp:lib/a.hpp"
  "fuzz/c.cpp:table/range/a.hpp"
  "python/a.cpp:lib/zerka.h"
  "query/a.cpp:lib/zerka.h"
  "query/b.cpp:query/a.hpp"
  "query/c.cpp:process/a.hpp"
  "bench/a.cpp:lib/zerka.hpp"
  "build/a.cpp:cli/a.hpp")
check_tree("${allowed}" output result)
if(NOT result EQUAL 0)
  string(APPEND failures "\n  a tree of allowed includes was refused:\n${output}")
endif()

# Each of these alone must be refused, its file named.
set(refused
  "process/a.cpp:table/a.hpp"
  "table/a.cpp:table/list/a.hpp"
  "table/generate/a.cpp:table/list/a.hpp"
  "table/list/a.cpp:table/generate/a.hpp"
  "table/list/a.cpp:cli/a.hpp"
  "table/range/a.cpp:lib/a.hpp"
  "table/generate/a.cpp:table/range/a.hpp"
  "table/list/a.cpp:table/range/a.hpp"
  "table/a.cpp:table/range/a.hpp"
  "query/a.cpp:table/range/a.hpp"
  "lib/a.cpp:cli/a.hpp"
  "lib/sub/a.cpp:cli/a.hpp"
  "cli/a.cpp:lib/a.h"
  "query/a.cpp:lib/handle.hpp"
  "query/a.cpp:table/a.hpp"
  "query/a.cpp:cli/a.hpp"
  "cli/a.cpp:query/a.hpp"
  "lib/a.cpp:query/a.hpp"
  "fuzz/a.cpp:tests/support/a.hpp"
  "tests/a.cpp:tests/support/a.hpp"
  "tests/reference/a.cpp:table/generate/a.hpp"
  "python/a.cpp:table/a.hpp"
  "python/a.cpp:lib/handle.hpp"
  "python/a.cpp:process/a.hpp"
  "bench/a.cpp:lib/handle.hpp"
  "examples/a.cpp:")
foreach(entry ${refused})
  check_tree("${entry}" output result)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 path)
  string(FIND "${output}" "${path}" named)
  if(result EQUAL 0 OR named EQUAL -1)
    string(APPEND failures "\n  not refused by name: ${entry}")
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")

if(failures)
  message(FATAL_ERROR "tests/layers.cmake:${failures}")
endif()
