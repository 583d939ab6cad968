#!/usr/bin/env bash
# Without The Sleuth Kit's library the tool still builds and reads folders;
# a drive that names a disk image ends the run with exit code 2 and a line
# that says what is missing, before anything is opened:
#   check-without-libtsk.sh CMAKE SOURCE_DIR MAKE_PROGRAM
set -euo pipefail
cmake=$1
source=$2
make=$3
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
if ! out=$("$cmake" -S "$source" -B "$build" -G Ninja -DCMAKE_MAKE_PROGRAM="$make" -DQUORVANE_TESTS=OFF \
    -DQUORVANE_IMAGES=OFF 2>&1); then
  echo "configuring without the library fails:"; echo "$out"; exit 1
fi
"$cmake" --build "$build" --target quorvane make_fixture -j 4 >"$build/build.log" 2>&1 ||
  { echo "building without the library fails:"; tail -30 "$build/build.log"; exit 1; }
fail=0
# Folders still work: the sample board is listed.
"$build/make_fixture" "$source/sample/bbs.txt" "$build/board" >/dev/null
(cd "$build/board" && BBS='C:\BBS' QUORVANE_DRIVE_C="$build/board" "$build/quorvane" FILES.TXT >/dev/null 2>"$build/err.txt") ||
  { echo "the board in folders is not listed:"; cat "$build/err.txt"; fail=1; }
[ -s "$build/board/FILES.TXT" ] || { echo "no list from the board in folders"; fail=1; }
# A drive that names an image.
printf 'not read' >"$build/hdd.img"
status=0
(cd "$build" && BBS='C:\BBS' QUORVANE_DRIVE_C="$build/hdd.img" "$build/quorvane" FILES.TXT >"$build/out.txt" 2>"$build/err.txt") ||
  status=$?
expected="quorvane: drive C: $build/hdd.img: this quorvane was built without The Sleuth Kit's library (libtsk), so it reads no disk images; rebuild it with libtsk-dev installed, or map the drive to a folder (set by QUORVANE_DRIVE_C)"
[ "$status" = 2 ] || { echo "exit code $status, not 2"; fail=1; }
[ "$(cat "$build/err.txt")" = "$expected" ] || { echo "standard error:"; cat "$build/err.txt"; fail=1; }
[ ! -s "$build/out.txt" ] || { echo "console text before the refusal:"; cat "$build/out.txt"; fail=1; }
exit "$fail"
