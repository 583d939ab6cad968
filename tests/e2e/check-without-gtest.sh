#!/usr/bin/env bash
# Without GoogleTest the main set-up command still configures: the tests
# switch themselves off with a note, and the tool and the sample build:
#   check-without-gtest.sh CMAKE SOURCE_DIR MAKE_PROGRAM
set -euo pipefail
cmake=$1
source=$2
make=$3
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
fail=0
if ! out=$("$cmake" -S "$source" -B "$build" -G Ninja -DCMAKE_MAKE_PROGRAM="$make" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON 2>&1); then
  echo "configuring without GoogleTest fails:"; echo "$out"; exit 1
fi
# Here-strings, not pipes: under pipefail a grep -q that stops at its first
# match can leave a long writer to die of SIGPIPE and fail the pipeline.
grep -q "GoogleTest was not found, so the tests are not built" <<<"$out" ||
  { echo "no note that the tests are off:"; echo "$out"; fail=1; }
targets=$("$make" -C "$build" -t targets all)
for target in quorvane make_fixture sample; do
  grep -q "^$target:" <<<"$targets" || { echo "no target $target"; fail=1; }
done
if grep -q -E "^(unit|e2e)_tests:" <<<"$targets"; then echo "the tests are built anyway"; fail=1; fi
# Asked for, the tests are required.
if "$cmake" -S "$source" -B "$build/on" -G Ninja -DCMAKE_MAKE_PROGRAM="$make" -DQUORVANE_TESTS=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >/dev/null 2>&1; then
  echo "QUORVANE_TESTS=ON configures without GoogleTest"; fail=1
fi
exit "$fail"
