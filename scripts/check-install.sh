#!/usr/bin/env bash
# Installs a built tree (default build/) into a temporary prefix, then builds
# the small applications of tests/install/ against the installed kit twice,
# through pkg-config and through find_package(FpKit), and runs both builds:
# the C one on two prints of one finger (extract, verify), the C++ one on the
# module emulator (CComDevice commands; skipped without root, which the
# /dev/ttyACM<n> link needs): scripts/check-install.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
data=${FP_DATA_DIR:-$(pwd)/../shared/data}/fvc2002_db1_b
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
pcdir=$(dirname "$(find "$prefix" -name fpalgo.pc | head -1)")
libdir=$(dirname "$(find "$prefix" -name 'libfpalgo.so' | head -1)")
for lib in fpalgo fplive fpdriver; do
  soname=$(readelf -d "$libdir/lib$lib.so" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
  [ "$soname" = "lib$lib.so.1" ] || { echo "install: lib$lib.so has soname '$soname'"; exit 1; }
  [ -e "$libdir/$soname" ] || { echo "install: $soname is missing"; exit 1; }
  [ -e "$pcdir/$lib.pc" ] || { echo "install: $lib.pc is missing"; exit 1; }
done
# The installed (release) libraries export exactly their listed names too.
bash tests/symbols/check_symbols.sh "$libdir/libfpalgo.so" algo/fpalgo.symbols
bash tests/symbols/check_symbols.sh "$libdir/libfplive.so" live/fplive.symbols
bash tests/symbols/check_symbols.sh "$libdir/libfpdriver.so" driver/fpdriver.symbols
for header in fpalgo.h fpdriver_engine.h; do
  [ -f "$prefix/include/fpkit/$header" ] || { echo "install: include/fpkit/$header is missing"; exit 1; }
done
# The engine header's AES part is plain C.
echo '#include <fpdriver_engine.h>' | cc -std=c11 -Wall -Wextra -Werror -fsyntax-only \
  -I"$prefix/include/fpkit" -x c -

# Runs the C++ consumer; its exit code 77 means it could not make its port link.
run_driver_consumer() {
  local rc=0
  LD_LIBRARY_PATH=$libdir "$1" || rc=$?
  [ "$rc" = 0 ] || [ "$rc" = 77 ] || exit "$rc"
}

echo "install: consumers through pkg-config"
export PKG_CONFIG_PATH=$pcdir
cc -std=c11 -Wall -Wextra -Werror tests/install/consumer.c -o "$work/consumer-pc" \
  $(pkg-config --cflags --libs fpalgo libtiff-4)
LD_LIBRARY_PATH=$libdir "$work/consumer-pc" "$data/101_1.tif" "$data/101_2.tif"
c++ -std=c++17 -Wall -Wextra -Werror -Itests/driver/emulator tests/install/driver_consumer.cpp \
  tests/driver/emulator/module_emulator.cpp -o "$work/driver-consumer-pc" \
  $(pkg-config --cflags --libs fpdriver libcrypto) -pthread
run_driver_consumer "$work/driver-consumer-pc"

echo "install: consumers through find_package(FpKit)"
cmake -S tests/install -B "$work/consumer-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" \
  >"$work/consumer-cmake.log"
cmake --build "$work/consumer-cmake" >>"$work/consumer-cmake.log"
"$work/consumer-cmake/consumer" "$data/101_1.tif" "$data/101_2.tif"
run_driver_consumer "$work/consumer-cmake/driver_consumer"
echo "install: the consumers passed"
