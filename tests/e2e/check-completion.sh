#!/usr/bin/env bash
# The bash completion, driven as bash drives it (COMP_LINE, COMP_POINT,
# COMP_WORDS, COMP_CWORD) in a bash without a terminal, in a folder of a
# few files; each case gives the line typed and the offers, sorted. The
# host options offered are those of the tool's own help:
#   check-completion.sh COMPLETION_SCRIPT QUORVANE
set -uo pipefail
script=$(realpath "$1")
host=$("$2" --help | sed -n '/^Host options/,/^$/p' | grep -o -E -- '(^| )--?[a-zA-Z0-9][a-z0-9-]*' | tr -d ' ')
[ -n "$host" ] || { echo "the help shows no host option"; exit 1; }
# --watch takes its seconds after an "=", which the offer ends with.
host=$(printf '%s\n' $host -- | sed 's/^--watch$/--watch=/' | LC_ALL=C sort | paste -s -d ' ')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch FILES.TXT notes.txt page.html Page.HTML pages.htm data.json inc.lst new.atom site.css
mkdir sub

# line typed | offers | COMP_WORDBREAKS (bash's own when empty)
cases=(
  'quorvane --h|--help --html --html-css|'
  "quorvane -|$host|"
  'quorvane -q --c|--check|'
  'quorvane --watch|--watch=|'
  'quorvane --w|--watch=|'
  'quorvane --html p|page.html|'
  'quorvane --html P|Page.HTML|'
  'quorvane --html |Page.HTML page.html sub|'
  'quorvane --utf8 |FILES.TXT notes.txt sub|'
  'quorvane --check --json |data.json sub|'
  'quorvane --json d|data.json|'
  'quorvane --atom |new.atom sub|'
  'quorvane --html-css |site.css sub|'
  'quorvane --atom new.atom --s|--strict|'
  'quorvane --html-css site.css -q --c|--check|'
  'quorvane --html page.html F|FILES.TXT|'
  'quorvane -- -|'
  'quorvane FILES.TXT /|/# /D: /H: /I: /N /O /S /T /U /X:|'
  'quorvane FILES.TXT /S /d|/d:|'
  'quorvane FILES.TXT /N /h|/h:|'
  'quorvane FILES.TXT /H|/H:|'
  'quorvane --check FILES.TXT /u|/u|'
  'quorvane FILES.TXT /I:in|inc.lst|'
  'quorvane FILES.TXT /x:|FILES.TXT Page.HTML data.json inc.lst new.atom notes.txt page.html pages.htm site.css sub|'
  'quorvane FILES.TXT /I:in|/I:inc.lst| 	'
  'quorvane FILES.TXT --|'
  'quorvane FILES.TXT /T"A title" /#|/#|'
)
fail=0
for entry in "${cases[@]}"; do
  IFS='|' read -r line want breaks <<<"$entry"
  got=$(LINE=$line BREAKS=$breaks bash --norc --noprofile -c '
    source "$1" || exit 1
    [ -z "$BREAKS" ] || COMP_WORDBREAKS=$BREAKS
    COMP_LINE=$LINE COMP_POINT=${#LINE}
    read -r -a COMP_WORDS <<<"$LINE"
    [[ $LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    function=$(complete -p quorvane | sed -n "s/.*-F \([^ ]*\) quorvane$/\1/p")
    "$function" quorvane "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -s -d " "' _ "$script" 2>&1)
  if [ "$got" != "$want" ]; then
    echo "'$line': offers '$got', not '$want'"; fail=1
  fi
done
exit "$fail"
