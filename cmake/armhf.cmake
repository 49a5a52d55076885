# SPDX-License-Identifier: BSD-2-Clause
# Cross-building for armhf, 32-bit, with the tests run under qemu-user:
#   apt-get install g++-arm-linux-gnueabihf qemu-user libgtest-dev
#   cmake --preset armhf && cmake --build --preset armhf && ctest --preset armhf
set(CMAKE_SYSTEM_PROCESSOR armhf)
set(zerka_triplet arm-linux-gnueabihf)
set(zerka_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/foreign-host.cmake)
