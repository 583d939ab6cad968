#!/usr/bin/env bash
# The systemd units, as cmake --install writes them, pass systemd-analyze
# verify for an instance with its folders drop-in, with no warning, and
# keep their sandbox:
#   check-units.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1
build=$2
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed: the units are not verified"; exit 77; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
units=$prefix/lib/systemd/system
fail=0

for unit in quorvane@.service quorvane-watch@.service; do
  grep -q -x "ExecStart=$prefix/bin/quorvane .*" "$units/$unit" || { echo "$unit does not start $prefix/bin/quorvane"; fail=1; }
  for setting in EnvironmentFile=/etc/quorvane/%i.conf User=quorvane DynamicUser=yes ProtectSystem=strict \
                 ProtectHome=tmpfs 'TemporaryFileSystem=/srv:ro .*' NoNewPrivileges=yes PrivateNetwork=yes; do
    grep -q -x "$setting" "$units/$unit" || { echo "$unit lacks $setting"; fail=1; }
  done
done
grep -q -x 'OnCalendar=.*' "$units/quorvane@.timer" || { echo "quorvane@.timer has no OnCalendar"; fail=1; }

# The instance "board" with the example drop-in, for both services.
for unit in quorvane@board.service quorvane-watch@board.service; do
  mkdir -p "$units/$unit.d"
  cp "$prefix/share/doc/quorvane/examples/quorvane-folders.conf" "$units/$unit.d/folders.conf"
done
# verify also looks up the manual page that Documentation= names.
if ! MANPATH=$prefix/share/man SYSTEMD_UNIT_PATH=$units: systemd-analyze verify \
    quorvane@board.service quorvane@board.timer quorvane-watch@board.service >"$prefix/verify.log" 2>&1 ||
    [ -s "$prefix/verify.log" ]; then
  echo "systemd-analyze verify:"; cat "$prefix/verify.log"; fail=1
fi
exit "$fail"
