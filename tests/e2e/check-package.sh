#!/usr/bin/env bash
# cpack builds the Debian package from the built tree: its name, its files,
# its control fields, no maintainer script (the units stay disabled), and
# no lintian error:
#   check-package.sh CPACK BUILD_DIR
set -euo pipefail
cpack=$1
build=$2
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is not installed: the package is not checked"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$work/quorvane_3.00-1_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "no $(basename "$deb"); cpack wrote:"; ls "$work"; exit 1; }

# The files, without the folders.
expected='./usr/bin/quorvane
./usr/lib/systemd/system/quorvane-watch@.service
./usr/lib/systemd/system/quorvane@.service
./usr/lib/systemd/system/quorvane@.timer
./usr/share/bash-completion/completions/quorvane
./usr/share/doc/quorvane/changelog.Debian.gz
./usr/share/doc/quorvane/copyright
./usr/share/doc/quorvane/examples/board.conf
./usr/share/doc/quorvane/examples/quorvane-folders.conf
./usr/share/man/man1/quorvane.1.gz
./usr/share/quorvane/quorvane.schema.json'
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
if [ "$files" != "$expected" ]; then
  echo "the package's files differ:"; diff <(printf '%s\n' "$expected") <(printf '%s\n' "$files") || true; fail=1
fi
if dpkg-deb -c "$deb" | awk '{ print $2 }' | grep -v -x root/root; then echo "files not owned by root"; fail=1; fi
if dpkg-deb -c "$deb" | grep -E '\./(etc/|usr/lib/systemd/system/.*\.wants/)'; then echo "a unit is enabled"; fail=1; fi

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
check() { [ "$(field "$1")" = "$2" ] || { echo "$1 is '$(field "$1")', not '$2'"; fail=1; }; }
check Package quorvane
check Version 3.00-1
check Architecture "$(dpkg --print-architecture)"
check Section utils
check Priority optional
field Maintainer | grep -q -E '^[^<]+ <[^>]+@[^>]+>$' || { echo "Maintainer: $(field Maintainer)"; fail=1; }
field Depends | grep -q 'libc6' || { echo "Depends: $(field Depends)"; fail=1; }
[ "$(field Description | wc -l)" -gt 2 ] || { echo "the Description has no long text"; fail=1; }
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -v -x -E '\./|\./control|\./md5sums' || true)
[ -z "$control" ] || { echo "control files besides control and md5sums: $control"; fail=1; }

# The manual page inside renders; the units name the installed tool.
dpkg-deb -x "$deb" "$work/root"
zcat "$work/root/usr/share/man/man1/quorvane.1.gz" | cmp -s - "$(dirname "$0")/../../doc/quorvane.1" || { echo "the packaged manual page differs"; fail=1; }
grep -q '^ExecStart=/usr/bin/quorvane ' "$work/root/usr/lib/systemd/system/quorvane@.service" || { echo "quorvane@.service does not start /usr/bin/quorvane"; fail=1; }

# The copyright file is machine-readable (Debian's copyright format 1.0),
# every file under the Expat (MIT) licence, whose text is that of LICENSE.
copyright=$work/root/usr/share/doc/quorvane/copyright
head -1 "$copyright" | grep -q -x 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  { echo "the copyright file is not in the machine-readable format"; fail=1; }
grep -q -x 'Files: \*' "$copyright" && grep -q -x 'Copyright: 2026 the QUORVANE developers' "$copyright" &&
  [ "$(grep -c -x 'License: Expat' "$copyright")" = 2 ] || { echo "the copyright file gives no Expat licence for every file"; fail=1; }
licence=$(awk '/^License: Expat$/ { n++; next } n == 2 && /^ / { line = substr($0, 2); print (line == "." ? "" : line) }' "$copyright")
[ "$licence" = "$(sed -n '/^Permission/,$p' "$(dirname "$0")/../../LICENSE")" ] ||
  { echo "the copyright file's licence text is not that of LICENSE"; fail=1; }

grep -q -x '## Licence' "$(dirname "$0")/../../README.md" && grep -q 'under the MIT licence' "$(dirname "$0")/../../README.md" ||
  { echo "the README does not say the licence"; fail=1; }

if command -v lintian >/dev/null; then
  lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>/dev/null || true
  if grep -E '^E: ' "$work/lintian.log"; then fail=1; fi
else
  echo "lintian is not installed: the package is not linted"
fi
exit "$fail"
