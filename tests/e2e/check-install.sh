#!/usr/bin/env bash
# cmake --install puts the tool in bin/, its manual page in share/man/man1,
# where man finds it, and the JSON schema in share/quorvane:
#   check-install.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
fail=0
[ -x "$prefix/bin/quorvane" ] || { echo "no $prefix/bin/quorvane"; fail=1; }
[ -f "$prefix/share/man/man1/quorvane.1" ] || { echo "no $prefix/share/man/man1/quorvane.1"; fail=1; }
[ -f "$prefix/share/quorvane/quorvane.schema.json" ] || { echo "no $prefix/share/quorvane/quorvane.schema.json"; fail=1; }
version=$("$prefix/bin/quorvane" --version) || fail=1
[ "$version" = "QUORVANE v3.00" ] || { echo "the installed tool says: $version"; fail=1; }
# man finds the page by name below the prefix.
if ! MANPATH="$prefix/share/man" LC_ALL=C.UTF-8 man -w quorvane | grep -q "^$prefix/share/man/man1/quorvane.1"; then
  echo "man does not find the installed page"; fail=1
fi
exit "$fail"
