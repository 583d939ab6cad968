#!/usr/bin/env bash
# The benchmark: lists synthetic BBS collections at archive scale and sets
# the cost against the I/O floor of the same machine in the same run.
#
#   bench/run.sh BUILD_DIR [RUNS [DATA_FOLDER]]
#
# BUILD_DIR is a configured build (Release for figures worth quoting) in
# which quorvane, bench_generate, bench_floor and bench_measure are built;
# `cmake --build BUILD_DIR --target bench` builds them and runs this.
# RUNS (at least 9, default 9) is the number of pairs of each comparison,
# the two sides run in turn; the minimum, median and maximum of the pairs'
# ratios are shown.
#
# With QUORVANE_BENCH_ONLY=images, only the large and the 32,767-area
# collections are made, and only their runs from raw FAT32 disk images are
# measured, against the same boards in folders.
#
# The collections are made in DATA_FOLDER, by default a folder in /dev/shm,
# so that the disk's own moods stay out of the figures (tmpfs holds them in
# memory: about 2.1 GB, and up to 1.2 GB of lists while the largest board
# is measured). They are made again whenever the day changes (the dates are
# relative to today):
#   - "large", 256 areas of 4,000 files (1,024,000 file records), and the
#     same 256 areas with 1/8, 1/4, 1/2 and 2 times as many files, for the
#     scaling table (128,000 to 2,048,000 entries), whose areas grow;
#   - "narrow" and "wide", 64 and 1,024 areas of 2,000 files (128,000 and
#     2,048,000 entries), for the same growth in areas of one size;
#   - "areas", 32,767 areas of 8 files, once with .DIR names as the data
#     gives them and once ("areas-lower") with every .DIR name in lower case,
#     for the cost of finding names in another letter case;
#   - an exclude file of 1,000 entries, exact names and wildcard patterns as
#     sysops write them, for the large collection;
#   - the large and the 32,767-area collections again, each kept in a raw
#     disk image with an MBR and one FAT32 partition (4 KiB clusters), made
#     by mkfs.fat and mtools, as a full-machine emulator keeps its C: drive
#     (when mkfs.fat, mtools and a build that reads images are there).
#
# The lists of the large collection (both option sets) and of the 1/8
# collection with the exclude file are compared with those of the reference
# revision QUORVANE_BENCH_REFERENCE (default: the first revision of the
# listing, before it was tuned), built from `git archive` below
# BUILD_DIR/bench-reference; the two 32,767-area lists are compared with each
# other. A difference fails the run.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: bench/run.sh BUILD_DIR [RUNS [DATA_FOLDER]]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
runs=${2:-9}
if ! [ "$runs" -ge 9 ] 2>/dev/null; then
  echo "bench/run.sh: RUNS must be a number of at least 9" >&2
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
data=${3:-/dev/shm/quorvane-bench-$(id -u)}
mkdir -p "$data"
data=$(cd "$data" && pwd)
echo "Collections in $data ($(df -P -T "$data" | awk 'NR == 2 { print $2 }'))"

# --- the collections -------------------------------------------------------
# NAME AREAS FILES_PER_AREA [lower]
make_collection() {
  local tree="$data/$1" stamp
  stamp="$(date +%F) $2 $3 ${4:-} $(stat -c %Y "$build/bench_generate")"
  if [ -f "$tree/stamp" ] && [ "$(cat "$tree/stamp")" = "$stamp" ]; then return; fi
  rm -rf "$tree"
  mkdir -p "$tree/out"
  echo "Generating the $1 collection ($2 areas of $3 files)..."
  "$build/bench_generate" "$tree" "$2" "$3" ${4:+"$4"} >/dev/null
  echo "$stamp" >"$tree/stamp"
}
scales=(eighth quarter half large double)
declare -A perArea=([eighth]=500 [quarter]=1000 [half]=2000 [large]=4000 [double]=8000)
declare -A scaleName=([eighth]="1/8" [quarter]="1/4" [half]="1/2" [large]="1" [double]="2")
# QUORVANE_BENCH_ONLY=images: only the boards in disk images against the
# same boards in folders, for the large and the 32,767-area collections.
only=${QUORVANE_BENCH_ONLY:-}
if [ "$only" = images ]; then
  make_collection large 256 4000
  make_collection areas 32767 8
else
  for name in "${scales[@]}"; do make_collection "$name" 256 "${perArea[$name]}"; done
  make_collection narrow 64 2000
  make_collection wide 1024 2000
  make_collection areas 32767 8
  make_collection areas-lower 32767 8 lower
fi
rm -rf "$data/small"  # the collection of earlier versions of this script

# NAME: the collection NAME's BBS folder in a raw FAT32 image,
# NAME-image/disk.img, made again with its collection.
images=0
if PATH=$PATH:/usr/sbin:/sbin command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null &&
  command -v mpartition >/dev/null; then
  images=1
fi
make_image() {
  local tree="$data/$1" dir="$data/$1-image" stamp bytes sectors
  stamp="$(cat "$tree/stamp") image"
  if [ -f "$dir/stamp" ] && [ "$(cat "$dir/stamp")" = "$stamp" ]; then return; fi
  rm -rf "$dir"
  mkdir -p "$dir"
  echo "Copying the $1 collection into a FAT32 disk image..."
  # The board's files with room for their clusters and the folder entries.
  bytes=$(du -sb --apparent-size "$tree/BBS" | cut -f1)
  sectors=$(((bytes + bytes / 8 + 64 * 1024 * 1024) / 512))
  # FAT32 wants at least 65,525 clusters: 270 MB at least (a sparse file).
  if [ "$sectors" -lt 540000 ]; then sectors=540000; fi
  truncate -s $(((sectors + 2048) * 512)) "$dir/disk.img"
  printf 'drive z: file="%s" partition=1\n' "$dir/disk.img" >"$dir/mtoolsrc"
  MTOOLSRC="$dir/mtoolsrc" mpartition -I z: 2>/dev/null
  MTOOLSRC="$dir/mtoolsrc" mpartition -c -b 2048 -l "$sectors" -T 12 z: 2>/dev/null
  PATH=$PATH:/usr/sbin:/sbin mkfs.fat -F 32 -s 8 --offset 2048 "$dir/disk.img" $((sectors / 2)) >/dev/null 2>&1
  MTOOLS_SKIP_CHECK=1 mcopy -s -Q -m -i "$dir/disk.img@@1M" "$tree/BBS" ::/
  echo "$stamp" >"$dir/stamp"
}
if [ "$images" = 1 ]; then
  make_image large
  make_image areas
else
  echo "bench/run.sh: mkfs.fat or mtools is missing, so the boards in disk images were not measured" >&2
fi

# The exclude file: 1,000 entries, in the folders the runs start in (/X:
# takes 12 characters). Exact names of files
# that are there and of files that are not, names of other systems' files,
# and patterns that leave out a few files each or none.
excludeFile="$data/large/EXCLUDE.TXT"
awk 'BEGIN {
  srand(14); split("ZIP ARJ LZH EXE TXT GIF ZOO", ext, " ")
  for (i = 0; i < 600; i++) printf "F%02X%05d.%s\n", int(rand() * 256), int(rand() * 8000), ext[1 + int(rand() * 7)]
  for (i = 0; i < 150; i++) printf "F%02X%04d?.%s\n", int(rand() * 256), int(rand() * 800), ext[1 + int(rand() * 7)]
  for (i = 0; i < 100; i++) printf "F%02X9*.*\n", int(rand() * 256)
  split("README FILE_ID DESC SETUP INSTALL CORE TEMP BACKUP OLD NEW", base, " ")
  for (i = 0; i < 100; i++) printf "%s%d.*\n", base[1 + int(rand() * 10)], i
  split("*.BAK *.TMP *.$$$ *.OLD ~*.* ??TEMP*.* *.SWP CORE*.* *.CHK FILE????.CHK", wild, " ")
  for (i = 1; i <= 10; i++) print wild[i]
  for (i = 0; i < 40; i++) printf "#:%d\n", 300 + i
}' >"$excludeFile"
if [ "$only" != images ]; then cp "$excludeFile" "$data/eighth/EXCLUDE.TXT"; fi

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
if [ "$only" != images ]; then build_reference; fi

# --- measuring -------------------------------------------------------------
# Each run, of the program and of the floor alike, replaces a file of the
# same size that the run before left: both pay for dropping the old list's
# pages, as a sysop's nightly run does.
#
# Runs quorvane on collection $1 with options $2, list in out/$3, with the
# binary $4 (default: this build's); prints the bench_measure line. A run
# that fails stops the benchmark.
# With $5, drive C: is that (a disk image) instead of the collection's folder.
run_list() {
  local tree="$data/$1" binary=${4:-$build/quorvane} drive=${5:-$data/$1} line
  # shellcheck disable=SC2086  # the option set is split into its words
  # The program's warnings (exclude entries that left nothing out, areas
  # past the statistics table) go to out/errors.txt.
  line=$(cd "$tree" && BBS='C:\BBS' QUORVANE_DRIVE_C="$drive" "$build/bench_measure" out/console.txt "$binary" "out/$3" $2 2>out/errors.txt)
  case "${line##* }" in
    0 | 1) echo "$line" ;;
    *) echo "bench/run.sh: $binary $2 on the $1 collection ended with ${line##* }; see $tree/out/console.txt and errors.txt" >&2
       exit 1 ;;
  esac
}
# The floor of a run of collection $1: reads STATUS.DAT, UPLOADS.DAT, every
# .DIR file and VERBOSE.DAT and writes LIST_BYTES (a comma-separated list,
# with OUTFILES, for several files). The program's console text is its own
# work, not the floor's.
run_floor() {  # COLLECTION LIST_BYTES [OUTFILES]
  local tree="$data/$1"
  "$build/bench_measure" "$tree/out/floor-console.txt" "$build/bench_floor" "$2" \
    "${3:-$tree/out/FLOOR.TXT}" "$tree/BBS/STATUS.DAT" "$tree/BBS/UPLOADS.DAT" "$tree"/BBS/*.[Dd][Ii][Rr] \
    "$tree/BBS/VERBOSE.DAT"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print v[1], m, v[NR] }'; }
col() { printf '%s' "$1" | awk -v c="$2" 'NF { print $c }' | median; }
# "min median max" of column $2.
colSpread() { printf '%s' "$1" | awk -v c="$2" 'NF { print $c }' | spread; }
peak() { printf '%s' "$1" | awk -v c="$2" 'NF && $c > m { m = $c } END { print m }'; }

failed=0
checksum() { sha256sum "$1" | cut -c1-64; }
same_list() {  # LABEL COLLECTION OPTIONS
  run_list "$2" "$3" FILES.TXT >/dev/null
  run_list "$2" "$3" REFERENCE.TXT "$refBinary" >/dev/null
  local mine theirs verdict
  mine=$(checksum "$data/$2/out/FILES.TXT")
  theirs=$(checksum "$data/$2/out/REFERENCE.TXT")
  if [ "$mine" = "$theirs" ]; then verdict=same; else verdict=DIFFERENT; failed=1; fi
  printf '  %-26s %s  %s\n' "$1" "${mine:0:16}" "$verdict"
  rm -f "$data/$2/out/REFERENCE.TXT"
}
echo
if [ "$only" = images ]; then
  :
elif [ -n "$refBinary" ]; then
  echo "Same list as revision ${reference:0:12} (sha256):"
  same_list "large, /# /U" large "/# /U"
  same_list "large, /N /D:30" large "/N /D:30"
  same_list "1/8, /# /U with 1,000 excl." eighth "/# /U /X:EXCLUDE.TXT"
else
  echo "bench/run.sh: no reference build, so the lists were not compared" >&2
  failed=1
fi
if [ "$only" = images ]; then
  :
else
run_list areas "/# /U" FILES.TXT >/dev/null
run_list areas-lower "/# /U" FILES.TXT >/dev/null
fi
if [ "$only" = images ]; then
  :
elif [ "$(checksum "$data/areas/out/FILES.TXT")" = "$(checksum "$data/areas-lower/out/FILES.TXT")" ]; then
  echo "  32,767 areas, lower-case .DIR names: the same list as with the names as given"
else
  echo "  32,767 areas, lower-case .DIR names: a DIFFERENT list from the one with the names as given"
  failed=1
fi
if [ "$images" = 1 ]; then
  for name in large areas; do
    run_list "$name" "/# /U" FILES.TXT >/dev/null
    run_list "$name" "/# /U" IMAGE.TXT "" "$data/$name-image/disk.img" >/dev/null
    if [ "$(checksum "$data/$name/out/FILES.TXT")" = "$(checksum "$data/$name/out/IMAGE.TXT")" ]; then
      echo "  $name, /# /U, board in a FAT32 image: the same list as from its folders"
    else
      echo "  $name, /# /U, board in a FAT32 image: a DIFFERENT list from the one from its folders"
      failed=1
    fi
    rm -f "$data/$name/out/IMAGE.TXT"
  done
fi

# The program against the floor, in pairs: prints "wall user sys rss
# list-bytes floor ratio-min ratio-median ratio-max" (medians of the times,
# the peak of the resident sets).
against_floor() {  # COLLECTION OPTIONS
  local name=$1 opts=$2 samples="" bytes listRun floorRun
  run_list "$name" "$opts" FILES.TXT >/dev/null  # warms the page cache, leaves a list to replace
  bytes=$(stat -c %s "$data/$name/out/FILES.TXT")
  run_floor "$name" "$bytes" >/dev/null  # leaves the floor a file of that size to replace
  for ((i = 0; i < runs; i++)); do
    listRun=$(run_list "$name" "$opts" FILES.TXT)
    floorRun=$(run_floor "$name" "$bytes")
    read -r qw qu qs qr _ <<<"$listRun"
    read -r fw _ _ _ _ <<<"$floorRun"
    samples+="$qw $qu $qs $qr $fw $(awk -v a="$qw" -v b="$fw" 'BEGIN { print a / b }')"$'\n'
  done
  echo "$(col "$samples" 1) $(col "$samples" 2) $(col "$samples" 3) $(peak "$samples" 4) $bytes $(col "$samples" 5) $(colSpread "$samples" 6)"
}
# Two option sets or collections, run in turn: prints "wallA wallB
# ratio-min ratio-median ratio-max rssA rssB".
side_by_side() {  # COLLECTION_A OPTIONS_A COLLECTION_B OPTIONS_B
  local samples="" a b
  run_list "$1" "$2" FILES.TXT >/dev/null
  run_list "$3" "$4" FILES.TXT >/dev/null
  for ((i = 0; i < runs; i++)); do
    read -r aw _ _ ar _ <<<"$(run_list "$1" "$2" FILES.TXT)"
    read -r bw _ _ br _ <<<"$(run_list "$3" "$4" FILES.TXT)"
    samples+="$aw $bw $(awk -v a="$aw" -v b="$bw" 'BEGIN { print b / a }') $ar $br"$'\n'
  done
  echo "$(col "$samples" 1) $(col "$samples" 2) $(colSpread "$samples" 3) $(peak "$samples" 4) $(peak "$samples" 5)"
}
# One collection with drive C: in its folder and in its disk image, run in
# turn: prints what side_by_side prints.
folder_and_image() {  # COLLECTION OPTIONS
  local samples="" a b image="$data/$1-image/disk.img"
  run_list "$1" "$2" FILES.TXT >/dev/null
  run_list "$1" "$2" FILES.TXT "" "$image" >/dev/null
  for ((i = 0; i < runs; i++)); do
    read -r aw _ _ ar _ <<<"$(run_list "$1" "$2" FILES.TXT)"
    read -r bw _ _ br _ <<<"$(run_list "$1" "$2" FILES.TXT "" "$image")"
    samples+="$aw $bw $(awk -v a="$aw" -v b="$bw" 'BEGIN { print b / a }') $ar $br"$'\n'
  done
  echo "$(col "$samples" 1) $(col "$samples" 2) $(colSpread "$samples" 3) $(peak "$samples" 4) $(peak "$samples" 5)"
}

loadStart=$(cut -d' ' -f1-3 /proc/loadavg)
if [ "$only" = images ]; then
  if [ "$images" != 1 ]; then exit 2; fi
  echo
  echo "$runs pairs, /# /U, the board in a raw FAT32 disk image against the same board in folders, in turn:"
  printf '%-30s %8s %8s %16s %9s %9s\n' "" "folders" "image" "ratio min/med/max" "KiB fold." "KiB image"
  read -r lw li lr0 lr lr1 lpf lp <<<"$(folder_and_image large "/# /U")"
  printf '%-30s %8.3f %8.3f   %4.2f %4.2f %4.2f %9d %9d\n' "large (1,024,000 entries)" "$lw" "$li" "$lr0" "$lr" "$lr1" "$lpf" "$lp"
  rm -f "$data/large/out/FILES.TXT"
  read -r aw ai ar0 ar ar1 apf ap <<<"$(folder_and_image areas "/# /U")"
  printf '%-30s %8.3f %8.3f   %4.2f %4.2f %4.2f %9d %9d\n' "32,767 areas" "$aw" "$ai" "$ar0" "$ar" "$ar1" "$apf" "$ap"
  rm -f "$data/areas/out/FILES.TXT"
  worst=$((lp > ap ? lp : ap))
  verdict() { if awk "BEGIN { exit !($1) }"; then echo met; else echo "NOT MET"; fi; }
  echo
  echo "Machine: $(nproc) cores (nproc), load average $loadStart at the start and $(cut -d' ' -f1-3 /proc/loadavg) at the end"
  echo "Targets (on the median ratios):"
  echo "  large, in a FAT32 image: $lr times the board in folders (at most 1.3): $(verdict "$lr <= 1.3")"
  echo "  32,767 areas, in a FAT32 image: $ar times the board in folders (at most 2): $(verdict "$ar <= 2")"
  echo "  peak resident memory from an image: $worst KiB at most (under 32 MiB): $(verdict "$worst < 32768")"
  exit "$failed"
fi
echo
echo "$runs pairs of runs of each comparison, the two sides in turn: times are medians, peak KiB the"
echo "highest of the runs, each ratio the minimum, median and maximum of the pairs' ratios."
echo "Per entry: the median wall time and the peak resident set over the file records listed."
header() {
  printf '%-7s %-9s %9s %7s %7s %7s %8s %8s %8s %7s %16s\n' board options entries "wall s" "user s" "sys s" "peak KiB" \
    "ns/entry" "B/entry" "floor s" "ratio min/med/max"
}
row() {  # LABEL COLLECTION OPTIONS ENTRIES
  local w u s r b f q0 q q1
  read -r w u s r b f q0 q q1 <<<"$(against_floor "$2" "$3")"
  printf '%-7s %-9s %9d %7.3f %7.3f %7.3f %8d %8.0f %8.1f %7.3f %4.2f %4.2f %4.2f\n' "$1" "$3" "$4" "$w" "$u" "$s" "$r" \
    "$(awk -v n="$4" -v w="$w" 'BEGIN { print w * 1e9 / n }')" "$(awk -v n="$4" -v r="$r" 'BEGIN { print r * 1024 / n }')" \
    "$f" "$q0" "$q" "$q1"
  rowRatio=$q rowRss=$r
}
header
declare -A rss
for name in "${scales[@]}"; do
  row "${scaleName[$name]}" "$name" "/# /U" $((256 * perArea[$name]))
  rss[$name]=$rowRss
  if [ "$name" = large ]; then mainRatio=$rowRatio; fi
  rm -f "$data/$name/out/FILES.TXT" "$data/$name/out/FLOOR.TXT"
done
for name in narrow wide; do
  areaCount=64
  if [ "$name" = wide ]; then areaCount=1024; fi
  row "$name" "$name" "/# /U" $((areaCount * 2000))
  rss[$name]=$rowRss
  rm -f "$data/$name/out/FILES.TXT" "$data/$name/out/FLOOR.TXT"
done
for name in eighth large; do
  row "${scaleName[$name]}" "$name" "/N /D:30" $((256 * perArea[$name]))
  rss["$name new"]=$rowRss
  rm -f "$data/$name/out/FILES.TXT" "$data/$name/out/FLOOR.TXT"
done
row areas areas "/# /U" $((32767 * 8))
areasRatio=$rowRatio
rss[areas]=$rowRss
rm -f "$data/areas/out/FILES.TXT" "$data/areas/out/FLOOR.TXT"

echo
echo "$runs pairs, /# /U, the second run against the first:"
printf '%-44s %8s %8s %16s %9s\n' "" "wall s" "wall s" "ratio min/med/max" "peak KiB"
read -r ew ex er0 er er1 _ ep <<<"$(side_by_side large "/# /U" large "/# /U /X:EXCLUDE.TXT")"
printf '%-44s %8.3f %8.3f   %4.2f %4.2f %4.2f %9d\n' "large: no exclude file, 1,000 entries" "$ew" "$ex" "$er0" "$er" "$er1" "$ep"
rm -f "$data/large/out/FILES.TXT"
read -r cw cx cr0 cr cr1 _ cp <<<"$(side_by_side areas "/# /U" areas-lower "/# /U")"
printf '%-44s %8.3f %8.3f   %4.2f %4.2f %4.2f %9d\n' "32,767 areas: .DIR names as given, lower case" "$cw" "$cx" "$cr0" "$cr" "$cr1" "$cp"
rm -f "$data/areas/out/FILES.TXT" "$data/areas-lower/out/FILES.TXT"
if [ "$images" = 1 ]; then
  echo
  echo "$runs pairs, /# /U, the board in a raw FAT32 disk image against the same board in folders:"
  printf '%-44s %8s %8s %16s %9s\n' "" "folders" "image" "ratio min/med/max" "peak KiB"
  read -r lw li lr0 lr lr1 _ lp <<<"$(folder_and_image large "/# /U")"
  printf '%-44s %8.3f %8.3f   %4.2f %4.2f %4.2f %9d\n' "large (1,024,000 entries)" "$lw" "$li" "$lr0" "$lr" "$lr1" "$lp"
  rss["large image"]=$lp
  rm -f "$data/large/out/FILES.TXT"
  read -r aw ai ar0 ar ar1 _ ap <<<"$(folder_and_image areas "/# /U")"
  printf '%-44s %8.3f %8.3f   %4.2f %4.2f %4.2f %9d\n' "32,767 areas" "$aw" "$ai" "$ar0" "$ar" "$ar1" "$ap"
  rss["areas image"]=$ap
  rm -f "$data/areas/out/FILES.TXT"
fi

# The list with every companion against a floor that writes the bytes of
# all their files: the list, the page with its data and its pages for a
# browser without scripts, the UTF-8 copy, the JSON data and the feed of
# the files of the last 14 days.
companions="--html out/FILES.HTM --utf8 out/FILES.UTF --json out/FILES.JSN --atom out/FILES.ATM"
run_companions() {  # prints the bench_measure line
  local tree="$data/large" line
  # shellcheck disable=SC2086  # the host options are split into their words
  line=$(cd "$tree" && BBS='C:\BBS' QUORVANE_DRIVE_C="$tree" "$build/bench_measure" out/console.txt "$build/quorvane" \
    $companions out/FILES.TXT /# /U /D:14 2>out/errors.txt)
  case "${line##* }" in
    0) echo "$line" ;;
    *) echo "bench/run.sh: the run with companions ended with ${line##* }; see $data/large/out" >&2
       exit 1 ;;
  esac
}
run_companions >/dev/null
out="$data/large/out"
allBytes="" allFloors="" fileCount=0
for f in "$out"/FILES.TXT "$out"/FILES.HTM "$out"/FILES-* "$out"/FILES.UTF "$out"/FILES.JSN "$out"/FILES.ATM; do
  allBytes+="${allBytes:+,}$(stat -c %s "$f")"
  allFloors+="${allFloors:+,}$out/FLOOR$fileCount.OUT"
  fileCount=$((fileCount + 1))
done
run_floor large "$allBytes" "$allFloors" >/dev/null
samples=""
for ((i = 0; i < runs; i++)); do
  read -r qw qu qs qr _ <<<"$(run_companions)"
  read -r fw _ _ _ _ <<<"$(run_floor large "$allBytes" "$allFloors")"
  samples+="$qw $fw $(awk -v a="$qw" -v b="$fw" 'BEGIN { print a / b }') $qr $qu $qs"$'\n'
done
read -r companionRatio0 companionRatio companionRatio1 <<<"$(colSpread "$samples" 3)"
echo
echo "$runs pairs, large, /# /U /D:14, with --html, --utf8, --json and --atom (the floor writes all $fileCount files):"
printf '%-40s %7s %7s %7s %8s %16s %9s\n' "" "wall s" "user s" "sys s" "floor s" "ratio min/med/max" "peak KiB"
printf '%-40s %7.3f %7.3f %7.3f %8.3f   %4.2f %4.2f %4.2f %9d\n' "list, page, UTF-8, JSON and feed" \
  "$(col "$samples" 1)" "$(col "$samples" 5)" "$(col "$samples" 6)" "$(col "$samples" 2)" \
  "$companionRatio0" "$companionRatio" "$companionRatio1" "$(peak "$samples" 4)"
rm -f "$out"/FILES.* "$out"/FILES-* "$out"/FLOOR*

# The idle watch: --watch=0 on the large board with every companion, 16
# runs after a change to UPLOADS.DAT each, then the watch's own resident
# set once it waits again, and its peak (each run is a process of its own,
# whose memory goes with it).
watch_memory() {  # prints "resident-KiB peak-KiB runs"
  local tree="$data/large" pid uploads runs=0
  uploads=$(find "$tree" -iname uploads.dat | head -1)
  # shellcheck disable=SC2086  # the host options are split into their words
  (cd "$tree" && BBS='C:\BBS' QUORVANE_DRIVE_C="$tree" exec "$build/quorvane" --watch=0 $companions out/FILES.TXT \
    /# /U /D:14 >/dev/null 2>out/watch.txt) &
  pid=$!
  reports() { grep -c '^quorvane: watch: ' "$tree/out/watch.txt" || true; }
  for ((i = 0; i <= 16; i++)); do
    if [ "$i" -gt 0 ]; then touch "$uploads"; fi
    for _ in $(seq 600); do [ "$(reports)" -gt "$i" ] && break; sleep 0.1; done
  done
  runs=$(($(reports) - 1))
  sleep 0.5
  echo "$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status") $(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status") $runs"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}
read -r watchRss watchPeak watchRuns <<<"$(watch_memory)"
grep -q 'failed\|ended by' "$out/watch.txt" && { echo "bench/run.sh: a watched run failed; see $out/watch.txt" >&2; exit 1; }
rm -f "$out"/FILES.* "$out"/FILES-* "$out/watch.txt"
echo
echo "The idle watch, large, every companion, after $watchRuns runs: $watchRss KiB resident, $watchPeak KiB at its peak"

# The page in a browser: headless Chromium through its DevTools protocol
# (bench/web.py), on the 1/8 and the large board with /# /U /D:14, 3 runs
# each. The search is of two common words and of a file of the last area.
if [ -x /usr/bin/chromium ] && /usr/bin/python3 -c 'import websocket' 2>/dev/null; then
  echo
  echo "The page in headless Chromium, medians of 3 runs (min to max):"
  printf '%-7s %9s  %-22s %-22s %-22s %-22s %s\n' board files "page ready ms" "search words ms" "search a name ms" \
    "new files only ms" "peak MiB"
  for name in eighth large; do
    tree="$data/$name"
    mkdir -p "$tree/web"
    (cd "$tree" && BBS='C:\BBS' QUORVANE_DRIVE_C="$tree" "$build/quorvane" --html web/files.html web/FILES.TXT /# /U /D:14 \
      >/dev/null 2>"$tree/web/errors.txt")
    lastName=$(printf 'FFF%05d' $((perArea[$name] - 1)))
    /usr/bin/python3 "$here/web.py" --runs 3 --json "$tree/web/files.html" "sound blaster" "$lastName" >"$tree/web/figures.json"
    /usr/bin/python3 - "$name" "$lastName" "$tree/web/figures.json" <<'PY'
import json, sys
name, last, path = sys.argv[1], sys.argv[2], sys.argv[3]
f = json.load(open(path))
def cell(key):
    lo, hi = f[key + " spread"]
    return f"{f[key]:.0f} ({lo:.0f} to {hi:.0f})"
print(f"{name:7s} {int(f['total']):9,d}  {cell('ready'):22s} {cell('search sound blaster'):22s} {cell('search ' + last):22s} "
      f"{cell('new only'):22s} {f['peak MiB']:.0f}")
PY
    rm -rf "$tree/web"
  done
else
  echo
  echo "bench/run.sh: chromium or python3-websocket is missing, so the page was not measured in a browser" >&2
fi

echo
echo "Machine: $(nproc) cores (nproc), load average $loadStart at the start and $(cut -d' ' -f1-3 /proc/loadavg) at the end"
worst=0
for key in "${!rss[@]}"; do
  if [ "${rss[$key]}" -gt "$worst" ]; then worst=${rss[$key]}; fi
done
# More entries in more areas of one size, and in the same areas grown.
spreadKib=$((rss[wide] - rss[narrow]))
spreadKib=${spreadKib#-}
growthKib=$((rss[double] - rss[eighth]))
growthKib=${growthKib#-}
verdict() { if awk "BEGIN { exit !($1) }"; then echo met; else echo "NOT MET"; fi; }
r2() { printf '%.2f' "$1"; }
echo "Targets (on the median ratios):"
echo "  large, /# /U: $(r2 "$mainRatio") times the floor (at most 1.2): $(verdict "$mainRatio <= 1.2")"
echo "  every companion, large, /# /U /D:14: $(r2 "$companionRatio") times the floor of their $fileCount files (at most 1.3): $(verdict "$companionRatio <= 1.3")"
echo "  32,767 areas: $(r2 "$areasRatio") times the floor (at most 1.5): $(verdict "$areasRatio <= 1.5")"
echo "  1,000 exclude entries: $(r2 "$er") times the run without (at most 1.2): $(verdict "$er <= 1.2")"
echo "  names in another letter case: $(r2 "$cr") times the run with matching names (at most 2): $(verdict "$cr <= 2")"
if [ "$images" = 1 ]; then
  echo "  large, in a FAT32 image: $(r2 "$lr") times the board in folders (at most 1.3): $(verdict "$lr <= 1.3")"
  echo "  32,767 areas, in a FAT32 image: $(r2 "$ar") times the board in folders (at most 2): $(verdict "$ar <= 2")"
fi
echo "  peak resident memory: $worst KiB at most (under 32 MiB): $(verdict "$worst < 32768")"
echo "  the idle watch after $watchRuns runs with every companion: $watchRss KiB resident (at most 16 MiB): $(verdict "$watchRss <= 16384 && $watchRuns == 16")"
echo "  128k against 2M entries, in 64 and 1,024 areas of 2,000 files: $spreadKib KiB apart (within 1 MiB): $(verdict "$spreadKib <= 1024")"
echo "  (in 256 areas of 500 and of 8,000 files: $growthKib KiB apart: a large area's records and section are held while it is formatted)"
exit "$failed"
