#!/usr/bin/env bash
# Builds the programs of this folder against the libzerka installed under
# PREFIX, through pkg-config and through find_package(zerka), and runs each
# on a small table: every one must print the same known answers.
#   tests/consumer/check.sh PREFIX      (PREFIX=/usr for the Debian packages)
set -euo pipefail
prefix=${1:?usage: check.sh PREFIX}
prefix=$(cd "$prefix" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The table for 1000: words 0 to 15, least significant byte first.
printf '%b' '\x6e\xcb\xb4\x64\x9a\x12\x6d\x81\x32\x4c\x4a\x86\x0d\x82\x96\x21' \
  '\xc9\x34\x04\x5a\x20\x61\x89\xa4\x44\x11\x86\x29\xd1\x82\x28\x4a' \
  '\x30\x40\x42\x32\x21\x99\x34\x08\x4b\x06\x25\x42\x84\x48\x8a\x14' \
  '\x05\x42\x30\x6c\x08\xb4\x40\x0b\xa0\x08\x51\x12\x28\x89\x04\x65' \
  >"$scratch/primtab.o8"
test "$(stat -c %s "$scratch/primtab.o8")" = 64
expected='covers 1023; 97 prime 1; pi(1000) 168; p(100) 541; next(1000) 1009; prev(1000) 997; 97 101 103 107'

# The library's folder under the prefix, wherever GNUInstallDirs put it.
libdirs=$(find "$prefix" -name 'zerka.pc' -path '*/pkgconfig/*' -exec dirname {} \; | xargs -n1 dirname)
libdir=$(head -n1 <<<"$libdirs")
test -n "$libdir" || { echo "no zerka.pc under $prefix" >&2; exit 1; }
export PKG_CONFIG_PATH="$libdir/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
export LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

run() {
  local got
  got=$(cd "$scratch" && "$@")
  if [ "$got" != "$expected" ]; then
    printf 'check.sh: %s printed\n  %s\nnot\n  %s\n' "$1" "$got" "$expected" >&2
    exit 1
  fi
  echo "ok: $1"
}

echo "== through pkg-config"
read -r -a flags <<<"$(pkg-config --cflags --libs zerka)"
cc -std=c99 -Wall -Wextra -Werror -o "$scratch/ask_c" "$here/ask.c" "${flags[@]}"
c++ -std=c++11 -Wall -Wextra -Werror -o "$scratch/ask_cpp" "$here/ask.cpp" "${flags[@]}"
# The static library, in place of -lzerka, linked by the C compiler.
read -r -a static_flags <<<"$(pkg-config --static --cflags --libs zerka | sed "s|-lzerka|$libdir/libzerka.a|")"
cc -std=c99 -Wall -Wextra -Werror -o "$scratch/ask_c_static" "$here/ask.c" "${static_flags[@]}"
run "$scratch/ask_c"
run "$scratch/ask_cpp"
run "$scratch/ask_c_static"

echo "== through find_package(zerka)"
cmake -S "$here" -B "$scratch/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/build" >/dev/null
run "$scratch/build/ask_c"
run "$scratch/build/ask_cpp"
run "$scratch/build/ask_c_static"
