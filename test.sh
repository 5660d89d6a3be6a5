#!/usr/bin/env bash
# Builds Marl with its tests and runs the whole suite through CTest.
# MARL_SANITIZE=1 ./test.sh builds and tests with AddressSanitizer and UBSan.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh" --test
dir="$here/build/test"
opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARL_TESTS=ON)
if [ "${MARL_SANITIZE:-0}" = "1" ]; then
  dir="$here/build/asan"
  # GCC's flow warnings give false positives under the sanitizers, so only
  # the plain build treats warnings as errors.
  opts+=(-DMARL_SANITIZE=ON -DMARL_WERROR=OFF)
  # The embedded interpreter does not free its heap at exit; see the file.
  export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  # A fault inside fontconfig on damaged font files; see the file.
  export ASAN_OPTIONS="suppressions=$here/tests/asan.supp${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
else
  opts+=(-DMARL_WERROR=ON)
fi
cmake -S "$here" -B "$dir" -G Ninja "${opts[@]}" >/dev/null
cmake --build "$dir"
export MARL_HEADLESS=1
cd "$dir" && ctest --output-on-failure -j"$(nproc)"
