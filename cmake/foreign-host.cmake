# SPDX-License-Identifier: BSD-2-Clause
# What every foreign-host toolchain file shares: the cross compilers of
# Debian's g++-<triplet> package, the host's libraries under /usr/<triplet>,
# and qemu-user to run the tests. The including file sets
# CMAKE_SYSTEM_PROCESSOR, zerka_triplet and zerka_qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${zerka_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${zerka_triplet}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${zerka_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# -L: the foreign host's libraries and loader.
set(CMAKE_CROSSCOMPILING_EMULATOR ${zerka_qemu} -L /usr/${zerka_triplet})
