# Checks the include graph against the layers of the house: a file may
# include files of its own layer and of the layers below it, and the two
# modes never include each other.
#   cmake -DSOURCE_DIR=<tree> -P tests/layers.cmake
cmake_minimum_required(VERSION 3.25)
# Layer of a folder -> the folders its files may include from.
set(allowed_platform "platform")
set(allowed_process "platform;process")
set(allowed_table "platform;process;table")
set(allowed_table/generate "platform;process;table;table/generate")
set(allowed_table/list "platform;process;table;table/list")
set(allowed_lib "platform;process;table;lib")

set(failures "")
foreach(layer platform process table table/generate table/list lib)
  file(GLOB sources "${SOURCE_DIR}/${layer}/*.cpp" "${SOURCE_DIR}/${layer}/*.hpp")
  foreach(source ${sources})
    file(STRINGS "${source}" includes REGEX "^#include \"")
    foreach(line ${includes})
      if(NOT line MATCHES "^#include \"[^\"]*/")
        continue()  # a name alone: a file of the includer's own folder
      endif()
      string(REGEX REPLACE "^#include \"(.*)/[^/]*\".*$" "\\1" folder "${line}")
      if(NOT folder IN_LIST allowed_${layer})
        string(APPEND failures "\n  ${source}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "includes against the layers:${failures}")
endif()
