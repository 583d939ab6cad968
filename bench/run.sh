#!/usr/bin/env bash
# The benchmark: lists a synthetic BBS at archive scale and sets the cost
# against the I/O floor of the same machine in the same run.
#
#   bench/run.sh BUILD_DIR [RUNS]
#
# BUILD_DIR is a configured build (Release for figures worth quoting) in
# which quorvane, bench_generate, bench_floor and bench_measure are built;
# `cmake --build BUILD_DIR --target bench` builds them and runs this.
# RUNS (at least 5, default 7) is the number of alternating runs of the
# program and of the floor for each option set; the medians are shown.
#
# Two collections are made below BUILD_DIR/bench-data, again whenever the
# day changes (the dates are relative to today): "large", 256 areas of 4,000
# files (1,024,000 file records), and "small", 256 areas of 400.
#
# The list of the large collection is compared, for both option sets, with
# the list of the reference revision QUORVANE_BENCH_REFERENCE (default: the
# first revision of the listing, before it was tuned), built from
# `git archive` below BUILD_DIR/bench-reference. A difference fails the run.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: bench/run.sh BUILD_DIR [RUNS]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
runs=${2:-7}
if ! [ "$runs" -ge 5 ] 2>/dev/null; then
  echo "bench/run.sh: RUNS must be a number of at least 5" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
for tool in quorvane bench_generate bench_floor bench_measure; do
  if [ ! -x "$build/$tool" ]; then
    echo "bench/run.sh: $build/$tool is missing; build the bench target first" >&2
    exit 2
  fi
done
reference=${QUORVANE_BENCH_REFERENCE:-a7817222fb97eaf60899d2bf0356bf91efffe54f}
data="$build/bench-data"
optionSets=("/# /U" "/N /D:30")

# --- the collections -------------------------------------------------------
collection_files() {  # NAME -> number of file records
  case "$1" in large) echo 1024000 ;; small) echo 102400 ;; esac
}
make_collection() {  # NAME FILES_PER_AREA
  local tree="$data/$1" stamp
  stamp="$(date +%F) 256 $2 $(stat -c %Y "$build/bench_generate")"
  if [ -f "$tree/stamp" ] && [ "$(cat "$tree/stamp")" = "$stamp" ]; then return; fi
  rm -rf "$tree"
  mkdir -p "$tree/out"
  echo "Generating the $1 collection (256 areas of $2 files)..."
  "$build/bench_generate" "$tree" 256 "$2"
  echo "$stamp" >"$tree/stamp"
}
make_collection large 4000
make_collection small 400

# --- the reference build ---------------------------------------------------
refBinary=""
build_reference() {
  local dir="$build/bench-reference"
  if [ -x "$dir/build/quorvane" ] && [ "$(cat "$dir/rev" 2>/dev/null)" = "$reference" ]; then
    refBinary="$dir/build/quorvane"
    return
  fi
  rm -rf "$dir"
  mkdir -p "$dir/src"
  echo "Building the reference revision ${reference:0:12}..."
  if ! git -C "$repo" archive "$reference" | tar -x -C "$dir/src"; then
    echo "bench/run.sh: cannot export revision $reference" >&2
    return 1
  fi
  cmake -S "$dir/src" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF >"$dir/cmake.log" 2>&1 &&
    cmake --build "$dir/build" --target quorvane >"$dir/build.log" 2>&1 || {
    echo "bench/run.sh: the reference revision does not build; see $dir" >&2
    return 1
  }
  echo "$reference" >"$dir/rev"
  refBinary="$dir/build/quorvane"
}
build_reference

# --- measuring -------------------------------------------------------------
# Each run, of the program and of the floor alike, writes a new file: the
# earlier one is removed first, outside the measurement. Replacing a list of
# 300 MB makes the file system free and flush the old one, which takes from
# a tenth of a second to most of a second on a busy disk and would drown
# what is measured here.
# Runs quorvane on collection $1 with options $2, list in out/$3; prints the
# bench_measure line. A run that fails stops the benchmark.
run_list() {
  local tree="$data/$1" binary=${4:-$build/quorvane} line
  rm -f "$tree/out/$3"
  # shellcheck disable=SC2086  # the option set is split into its words
  line=$(cd "$tree" && BBS='C:\BBS' QUORVANE_DRIVE_C="$tree" "$build/bench_measure" out/console.txt "$binary" "out/$3" $2)
  case "${line##* }" in
    0 | 1) echo "$line" ;;
    *) echo "bench/run.sh: $binary $2 on the $1 collection ended with ${line##* }; see $tree/out/console.txt" >&2
       exit 1 ;;
  esac
}
run_floor() {  # COLLECTION LIST_BYTES
  local tree="$data/$1"
  rm -f "$tree/out/FLOOR.TXT"
  "$build/bench_measure" /dev/null "$build/bench_floor" "$2" "$tree/out/FLOOR.TXT" "$tree"/BBS/*.DIR "$tree/BBS/VERBOSE.DAT"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

failed=0
checksum() { sha256sum "$1" | cut -c1-64; }
if [ -n "$refBinary" ]; then
  echo
  echo "Same list as revision ${reference:0:12} (large collection, sha256):"
  for opts in "${optionSets[@]}"; do
    run_list large "$opts" FILES.TXT >/dev/null
    run_list large "$opts" REFERENCE.TXT "$refBinary" >/dev/null
    mine=$(checksum "$data/large/out/FILES.TXT")
    theirs=$(checksum "$data/large/out/REFERENCE.TXT")
    if [ "$mine" = "$theirs" ]; then verdict=same; else verdict=DIFFERENT; failed=1; fi
    printf '  %-9s %s  %s\n' "$opts" "${mine:0:16}" "$verdict"
  done
  rm -f "$data/large/out/REFERENCE.TXT"
else
  echo "bench/run.sh: no reference build, so the lists were not compared" >&2
  failed=1
fi

echo
echo "Medians of $runs alternating runs; entries/s counts the file records read."
printf '%-10s %-9s %8s %8s %8s %9s %12s %10s %8s %7s\n' collection options "wall s" "user s" "sys s" "peak KiB" "list bytes" "entries/s" "floor s" ratio
declare -A rss
for name in large small; do
  files=$(collection_files "$name")
  for opts in "${optionSets[@]}"; do
    run_list "$name" "$opts" FILES.TXT >/dev/null  # warms the page cache
    bytes=$(stat -c %s "$data/$name/out/FILES.TXT")
    samples=""
    for ((i = 0; i < runs; i++)); do
      listRun=$(run_list "$name" "$opts" FILES.TXT)
      floorRun=$(run_floor "$name" "$bytes")
      read -r qw qu qs qr _ <<<"$listRun"
      read -r fw _ _ _ _ <<<"$floorRun"
      samples+="$qw $qu $qs $qr $fw"$'\n'
    done
    col() { printf '%s' "$samples" | awk -v c="$1" 'NF { print $c }' | median; }
    wall=$(col 1) user=$(col 2) sys=$(col 3) floor=$(col 5)
    peak=$(printf '%s' "$samples" | awk 'NF && $4 > m { m = $4 } END { print m }')
    ratio=$(printf '%s' "$samples" | awk 'NF { print $1 / $5 }' | median)
    rate=$(awk -v f="$files" -v w="$wall" 'BEGIN { printf "%.0f", f / w }')
    printf '%-10s %-9s %8.3f %8.3f %8.3f %9d %12d %10d %8.3f %7.2f\n' "$name" "$opts" "$wall" "$user" "$sys" "$peak" \
      "$bytes" "$rate" "$floor" "$ratio"
    rss["$name $opts"]=$peak
    if [ "$name" = large ] && [ "$opts" = "/# /U" ]; then mainRatio=$ratio; fi
  done
done
rm -f "$data"/*/out/FLOOR.TXT

echo
worst=0
spread=0
for opts in "${optionSets[@]}"; do
  for name in large small; do
    if [ "${rss[$name $opts]}" -gt "$worst" ]; then worst=${rss[$name $opts]}; fi
  done
  d=$((rss["large $opts"] - rss["small $opts"]))
  d=${d#-}
  if [ "$d" -gt "$spread" ]; then spread=$d; fi
done
verdict() { if awk "BEGIN { exit !($1) }"; then echo met; else echo "NOT MET"; fi; }
echo "Targets:"
echo "  ratio to the floor, large, /# /U: $mainRatio (at most 2.0, aim 1.5): $(verdict "$mainRatio <= 2.0")"
echo "  peak resident memory: $worst KiB (under 16 MiB): $(verdict "$worst < 16384")"
echo "  large against small: $spread KiB apart (within 1 MiB): $(verdict "$spread <= 1024")"
exit "$failed"
