#!/usr/bin/env bash
# build.sh run [ARGS...]  builds Terralume for Linux and runs it: a window
#                         where there is a display, otherwise a PNG of the
#                         Earth now (its path is printed)
# build.sh test           builds both homes (Linux, and Windows with mingw-w64)
#                         and runs every test, native and under Wine, the
#                         native ones again under the sanitisers, and fuzzing
# build.sh deb            the Debian package, in build/deb/
# build.sh zip            the Windows zip (terralume.scr, README.txt), in build/zip/
set -euo pipefail
cd "$(dirname "$0")"

jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-}" in
  run)
    shift
    .ci/deps run
    cmake --preset native >/dev/null
    cmake --build --preset native --target terralume
    exec build/native/bin/terralume "$@"
    ;;
  test)
    .ci/deps test
    cmake --preset native
    cmake --build --preset native
    cmake --preset windows
    cmake --build --preset windows
    ctest --preset native -j "$jobs"
    ctest --preset windows -j "$jobs"
    # AddressSanitizer and UBSan over the native tests, then each fuzz target
    # for a bounded time (tests/fuzz).
    cmake --preset asan
    cmake --build --preset asan
    ctest --preset asan -j "$jobs"
    cmake --preset fuzz
    cmake --build --preset fuzz --target fuzzers
    ctest --preset fuzz -j "$jobs"
    ;;
  deb|zip)
    # A build of its own, without the tests, and CPack's package of it.
    .ci/deps "$1"
    toolchain=()
    [ "$1" = zip ] && toolchain=(--toolchain cmake/mingw-w64-x86_64.cmake)
    cmake -S . -B "build/$1" -G Ninja "${toolchain[@]}" \
          -DTERRALUME_TESTS=OFF -DTERRALUME_BENCH=OFF >/dev/null
    cmake --build "build/$1"
    (cd "build/$1" && cpack)
    ;;
  *)
    sed -n '2,9s/^# \{0,1\}//p' "$0" >&2
    exit 2
    ;;
esac
