#!/usr/bin/env bash
# The systemd units, as cmake --install writes them, pass systemd-analyze
# verify for an instance with its folders drop-in, with no warning, and
# keep their sandbox. Then, as root, the service steps of the README as far
# as this machine allows: the unit's command line, with the example
# settings and drop-in, run as a user other than the board's owner, with
# the board bound read-only and only the list's folders writable; and
# every system call of the tool's runs (strace -f, with and without
# --watch, with companions and an output kept in a group of its own) is
# one the units' filter lets through:
#   check-units.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1
build=$2
source=$(cd "$(dirname "$0")/../.." && pwd)
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed: the units are not verified"; exit 77; }
prefix=$(mktemp -d)
watcher=
trap '[ -z "$watcher" ] || kill "$(cat "$traces/watch.pid")" 2>/dev/null; wait; rm -rf "$prefix"' EXIT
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

# The board's steps as root, under the units' settings.
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null || ! command -v unshare >/dev/null; then
  echo "not root, or no setpriv or unshare: the unit's command is not run"
  exit "$fail"
fi
# The tool's user reads the installed tree and writes its traces.
chmod 755 "$prefix"
traces=$prefix/traces
mkdir -m 1777 "$traces"
srv=$prefix/srv
"$build/make_fixture" "$source/sample/bbs.txt" "$srv/dos" >/dev/null
mkdir -p "$srv/dos/BBS/LIST" "$srv/www"
# The board belongs to its owner (4001); the tool runs as another user
# (4003) in the group (4002) that may write the list's folders, as
# SupplementaryGroups= gives it. A page made earlier by the owner keeps
# its group.
chown -R 4001:4001 "$srv/dos"
chmod -R go-w "$srv/dos"
chown 4001:4002 "$srv/dos/BBS/LIST" "$srv/www"
chmod 2775 "$srv/dos/BBS/LIST" "$srv/www"
echo "an earlier page" >"$srv/www/files.txt"
chown 4001:4002 "$srv/www/files.txt"
chmod 664 "$srv/www/files.txt"
settings=$prefix/board.conf
sed "s|/srv/|$srv/|g" "$prefix/share/doc/quorvane/examples/board.conf" >"$settings"
echo "QUORVANE_HOST_OPTIONS=\"--strict --html $srv/www/files.html --utf8 $srv/www/files.txt --json $srv/www/files.json\"" >>"$settings"
dropin=$prefix/share/doc/quorvane/examples/quorvane-folders.conf
setting() { sed -n "s/^$1=//p" "$2" | tail -1; }
workdir=$(setting WorkingDirectory "$dropin" | sed "s|/srv/|$srv/|g")
readonly_paths=$(setting BindReadOnlyPaths "$dropin" | sed "s|/srv/|$srv/|g")
writable_paths=$(setting BindPaths "$dropin" | sed "s|/srv/|$srv/|g")
# The unit's ExecStart, its variables as systemd expands them: ${NAME} as
# one word, $NAME split at blanks.
command_line() {
  local line
  line=$(sed -n 's/^ExecStart=//p' "$units/$1")
  line=$(sed -e 's/\${\([A-Z_]*\)}/"${\1}"/g' <<<"$line")
  echo "$line"
}
# Runs the rest of the line as the unit would: the settings' variables and
# the unit's, in the working folder, as user 4003 of group 4002, with the
# board read-only and only the drop-in's writable folders writable.
as_unit() {
  unshare -m bash -c '
    set -e
    for path in '"$readonly_paths"'; do mount --bind "$path" "$path"; mount -o remount,bind,ro "$path"; done
    for path in '"$writable_paths"'; do mount --bind "$path" "$path"; mount -o remount,bind,rw "$path"; done
    cd '"$workdir"'
    set -a; QUORVANE_SETTLE=0; LANG=C.UTF-8; . '"$settings"'; set +a
    exec setpriv --reuid=4003 --regid=4003 --groups=4002 --no-new-privs --inh-caps=-all --bounding-set=-all -- "$@"' as-unit "$@"
}
run_line=$(command_line quorvane@.service)
if ! as_unit bash -c "exec $run_line" >"$prefix/run.out" 2>"$prefix/run.err"; then
  echo "the unit's command failed as the README's steps set it up:"; cat "$prefix/run.err"; fail=1
fi
for output in dos/BBS/LIST/FILES.TXT www/files.html www/files.txt www/files.json; do
  [ -s "$srv/$output" ] || { echo "the unit's command wrote no $output"; fail=1; }
done
[ "$(stat -c %g "$srv/www/files.txt")" = 4002 ] || { echo "files.txt lost its group"; fail=1; }
grep -q "Done" "$prefix/run.out" || { echo "no console text:"; cat "$prefix/run.out"; fail=1; }
# The board stays as it was: nothing written there.
[ -z "$(find "$srv/dos" -newer "$settings" -not -path "$srv/dos/BBS/LIST*" -print -quit)" ] ||
  { echo "the run wrote into the board's folders"; fail=1; }

# Every system call of the runs, against the units' filter.
if ! command -v strace >/dev/null; then
  echo "strace is not installed: the system calls are not checked"
elif ldd "$prefix/bin/quorvane" | grep -q -e libasan -e libtsan; then
  echo "a sanitizer's build: its system calls are the sanitizer's too, and are not checked"
else
  expand() {
    systemd-analyze syscall-filter "$1" | sed -e 's/^ *//' -e '/^#/d' -e '/^$/d' | tail -n +2 | while read -r name; do
      if [ "${name#@}" != "$name" ]; then expand "$name"; else echo "$name"; fi
    done
  }
  allowed=$prefix/allowed
  denied=$prefix/denied
  expand @system-service | sort -u >"$allowed.all"
  { expand @privileged; expand @resources; } | sort -u >"$denied"
  comm -23 "$allowed.all" "$denied" >"$allowed"
  # The calls the unit allows again after the denials.
  for line in $(sed -n 's/^SystemCallFilter=//p' "$units/quorvane@.service" | tail -n +3); do echo "$line"; done >>"$allowed"
  sort -u -o "$allowed" "$allowed"
  # Traced from the tool's start: the shell before it writes its process
  # id for the signal, and only the calls of the tool and its children
  # count.
  trace() { strace -f -qq -o "$1" -- sh -c 'echo $$ >"$0"; exec "$@"' "${1%.trace}.pid" "${@:2}"; }
  as_unit bash -c "$(declare -f trace); trace $traces/run.trace $run_line" >/dev/null 2>&1 || true
  # The watch: a first run, a run after a change, then SIGTERM.
  watch_line=$(command_line quorvane-watch@.service)
  as_unit bash -c "$(declare -f trace); trace $traces/watch.trace $watch_line" >/dev/null 2>"$prefix/watch.err" &
  watcher=$!
  wait_for() { for _ in $(seq 100); do grep -q "$1" "$prefix/watch.err" 2>/dev/null && return 0; sleep 0.1; done; return 1; }
  wait_for "watch: the first run" || { echo "the watch made no first run:"; cat "$prefix/watch.err"; fail=1; }
  touch "$srv/dos/BBS/DATA/UPLOADS.DAT"
  wait_for "watch: the run after a change" || { echo "the watch made no run after a change:"; cat "$prefix/watch.err"; fail=1; }
  kill -TERM "$(cat "$traces/watch.pid")"
  wait "$watcher" || true
  watcher=
  used=$prefix/used
  for log in "$traces/run.trace" "$traces/watch.trace"; do
    awk '
      { pid = $1; line = $0; sub(/^[0-9]+ +/, "", line) }
      line ~ /^execve\(".*\/quorvane"/ && line ~ / = 0$/ { tool[pid] = 1 }
      !(pid in tool) { next }
      {
        name = line
        if (name ~ /^<\.\.\. /) { sub(/^<\.\.\. /, "", name); sub(/ resumed>.*/, "", name) }
        else if (name ~ /^[a-z0-9_]+\(/) sub(/\(.*/, "", name)
        else next
        print name
        if (name ~ /^(clone|clone3|fork|vfork)$/ && line ~ /= [0-9]+$/) { child = line; sub(/.*= /, "", child); tool[child] = 1 }
      }' "$log"
  done | sort -u >"$used"
  [ -s "$used" ] || { echo "strace saw no system call"; fail=1; }
  if [ -n "$(comm -23 "$used" "$allowed")" ]; then
    echo "system calls that the units' filter denies:"; comm -23 "$used" "$allowed"; fail=1
  fi
  grep -q '^[0-9]* *fchown(' "$traces/run.trace" || { echo "the run kept no output's group by fchown"; fail=1; }
  echo "the tool's runs made $(wc -l <"$used") kinds of system call: $(tr '\n' ' ' <"$used")"
fi
exit "$fail"
