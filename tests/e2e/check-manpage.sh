#!/usr/bin/env bash
# The manual page renders without a warning, and its OPTIONS and EXIT STATUS
# name everything the tool has:
#   check-manpage.sh PAGE QUORVANE
set -euo pipefail
page=$1
tool=$2
fail=0

# groff's own check, with every warning on.
warnings=$(groff -man -ww -z "$page" 2>&1) || true
if [ -n "$warnings" ]; then echo "groff -ww warns:"; echo "$warnings"; fail=1; fi

# man renders it as a reader sees it.
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>/tmp/quorvane-man.$$) || fail=1
if [ -s /tmp/quorvane-man.$$ ]; then echo "man --warnings warns:"; cat /tmp/quorvane-man.$$; fail=1; fi
rm -f /tmp/quorvane-man.$$

# The sections are searched as here-strings, never through a pipe into
# grep -q: grep leaves at its first match, and under pipefail a writer still
# writing the rest of a long section into the closed pipe (SIGPIPE) would
# make a found entry look missing whenever the machine is busy.

# The text of one section: from its heading to the next one.
section() { printf '%s\n' "$text" | awk -v want="$1" '/^[A-Z]/ { on = ($0 == want) } on'; }

for heading in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES NOTES COPYRIGHT; do
  if [ -z "$(section "$heading")" ]; then echo "no section $heading"; fail=1; fi
done

# Every option of the tool's own help, DOS and host, has its entry in
# OPTIONS.
options=$(section OPTIONS)
help=$("$tool" --help)
dos=$(printf '%s\n' "$help" | grep -o -E '(^|  )/[^ ]+' | tr -d ' ' | sed 's/<.*//; s/"title"/"/')
host=$(printf '%s\n' "$help" | sed -n '/^Host options/,/^$/p' | grep -o -E -- '(^| )--?[a-zA-Z0-9][a-z0-9-]*' | tr -d ' ')
[ -n "$host" ] || { echo "the help shows no host option"; fail=1; }
for option in $dos $host; do
  if ! grep -q -E "^       ([^ ].*, )?$(printf '%s' "$option" | sed 's/[#/"]/\\&/g')" <<<"$options"; then
    echo "OPTIONS has no entry for $option"; fail=1
  fi
done

# Every exit code has its entry in EXIT STATUS.
codes=$(section "EXIT STATUS")
for code in 0 1 2 3 5 100 101 199 other; do
  if ! grep -q -E "^       $code( |$)" <<<"$codes"; then echo "EXIT STATUS has no entry for $code"; fail=1; fi
done

# The licence, as LICENSE gives it.
if ! grep -q -E 'MIT +licence' <<<"$(section COPYRIGHT)"; then echo "COPYRIGHT does not name the MIT licence"; fail=1; fi

# The environment the tool reads.
environment=$(section ENVIRONMENT)
for name in BBS QUORVANE_DRIVE_X QUORVANE_EMULATOR_CONF QUORVANE_FILE_URL QUORVANE_PUBLIC_URL NO_COLOR TERM LC_ALL; do
  if ! grep -q -E "^       $name" <<<"$environment"; then echo "ENVIRONMENT has no entry for $name"; fail=1; fi
done

exit "$fail"
