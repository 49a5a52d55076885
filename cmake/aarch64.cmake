# SPDX-License-Identifier: BSD-2-Clause
# Cross-building for arm64, with the tests run under qemu-user:
#   apt-get install g++-aarch64-linux-gnu qemu-user libgtest-dev
#   cmake --preset aarch64 && cmake --build --preset aarch64 && ctest --preset aarch64
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(zerka_triplet aarch64-linux-gnu)
set(zerka_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/foreign-host.cmake)
