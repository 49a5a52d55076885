#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the programs of this folder against the libzerka installed under
# PREFIX, through pkg-config and through find_package(zerka), and runs each
# on a small table: every one must print the same known answers (ask64.c,
# which needs no table, its own).
#   tests/consumer/check.sh PREFIX      (PREFIX=/usr for the Debian packages)
set -euo pipefail
prefix=${1:?usage: check.sh PREFIX}
prefix=$(cd "$prefix" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The table for 1000 (words 0 to 15), which every host reads alike.
cp "$here/table-for-1000" "$scratch/primtab.o8"
expected='covers 1023; 97 prime 1; pi(1000) 168; p(100) 541; next(1000) 1009; prev(1000) 997; 97 101 103 107'
# primesieve's: primesieve 1000000000001 1001000000000 -c, primesieve -n 1e8.
expected64='pi(10^12 + 10^9) - pi(10^12) = 36190991, p(10^8) = 2038074743, 2^64 - 59 is prime'

# The library's folder under the prefix, wherever GNUInstallDirs put it.
pc=$( (find "$prefix"/lib* -maxdepth 3 -name zerka.pc -path '*/pkgconfig/*' 2>/dev/null || true) | head -n1)
libdir=$(dirname "$(dirname "${pc:-x/x}")")
test -n "$pc" || { echo "check.sh: no zerka.pc under $prefix/lib*" >&2; exit 1; }
export PKG_CONFIG_PATH="$libdir/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
export LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

# run_printing TEXT PROGRAM...: the program, run in the scratch folder,
# must print TEXT.
run_printing() {
  local want=$1 got
  shift
  got=$(cd "$scratch" && "$@")
  if [ "$got" != "$want" ]; then
    printf 'check.sh: %s printed\n  %s\nnot\n  %s\n' "$1" "$got" "$want" >&2
    exit 1
  fi
  echo "ok: $1"
}
run() { run_printing "$expected" "$@"; }

echo "== through pkg-config"
header_version=$(sed -n 's/^#define ZERKA_VERSION_\(MAJOR\|MINOR\|PATCH\) //p' "$(pkg-config --variable=includedir zerka)/zerka.h" | paste -sd.)
test "$(pkg-config --modversion zerka)" = "$header_version" ||
  { echo "check.sh: pkg-config says $(pkg-config --modversion zerka), not $header_version" >&2; exit 1; }
read -r -a flags <<<"$(pkg-config --cflags --libs zerka)"
cc -std=c99 -Wall -Wextra -Werror -o "$scratch/ask_c" "$here/ask.c" "${flags[@]}"
c++ -std=c++11 -Wall -Wextra -Werror -o "$scratch/ask_cpp" "$here/ask.cpp" "${flags[@]}"
# The static library, in place of -lzerka, linked by the C compiler.
read -r -a static_flags <<<"$(pkg-config --static --cflags --libs zerka | sed "s|-lzerka|$libdir/libzerka.a|")"
cc -std=c99 -Wall -Wextra -Werror -o "$scratch/ask_c_static" "$here/ask.c" "${static_flags[@]}"
cc -std=c99 -Wall -Wextra -Werror -o "$scratch/ask64_c" "$here/ask64.c" "${flags[@]}"
cc -std=c99 -Wall -Wextra -Werror -o "$scratch/ask64_c_static" "$here/ask64.c" "${static_flags[@]}"
run "$scratch/ask_c"
run "$scratch/ask_cpp"
run "$scratch/ask_c_static"
run_printing "$expected64" "$scratch/ask64_c"
run_printing "$expected64" "$scratch/ask64_c_static"
cc -std=c99 -Wall -Wextra -Werror -o "$scratch/make_c" "$here/make.c" "${flags[@]}"
made=$(cd "$scratch" && ./make_c made.o8)
test "$made" = "$header_version: 78498 primes, 8169 twins, 5 sextuplets" &&
  (cd "$scratch" && ./ask_c made.o8 >/dev/null) ||
  { echo "check.sh: make_c printed $made" >&2; exit 1; }
echo "ok: $scratch/make_c"

echo "== through find_package(zerka)"
cmake -S "$here" -B "$scratch/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/build" >/dev/null
run "$scratch/build/ask_c"
run "$scratch/build/ask_cpp"
run "$scratch/build/ask_c_static"
run_printing "$expected64" "$scratch/build/ask64_c"
run_printing "$expected64" "$scratch/build/ask64_c_static"
test "$(cd "$scratch" && build/make_c made2.o8)" = "$header_version: 78498 primes, 8169 twins, 5 sextuplets"
echo "ok: $scratch/build/make_c"
