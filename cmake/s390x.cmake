# SPDX-License-Identifier: BSD-2-Clause
# Cross-building for s390x, big-endian, with the tests run under qemu-user:
#   apt-get install g++-s390x-linux-gnu qemu-user libgtest-dev
#   cmake --preset s390x && cmake --build --preset s390x && ctest --preset s390x
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(zerka_triplet s390x-linux-gnu)
set(zerka_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/foreign-host.cmake)
