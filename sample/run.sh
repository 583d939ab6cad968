#!/usr/bin/env bash
# Builds the sample BBS from sample/bbs.txt and lists it:
#   sample/run.sh BUILD_DIR
# The BBS lies on drive C:, which is mapped to BUILD_DIR/sample.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
tree="$build/sample"
rm -rf "$tree"
"$build/make_fixture" "$here/bbs.txt" "$tree" >/dev/null
cd "$tree"
status=0
BBS='C:\BBS' QUORVANE_DRIVE_C="$tree" "$build/quorvane" --html FILES.HTML --utf8 FILES-UTF8.TXT \
  FILES.TXT '/T"The Sample Board"' /D:14 '/#' /U || status=$?
echo
echo "The list is in $tree/FILES.TXT (CP437 text with CR LF line ends),"
echo "its web page in $tree/FILES.HTML and its UTF-8 copy in $tree/FILES-UTF8.TXT."
exit "$status"
