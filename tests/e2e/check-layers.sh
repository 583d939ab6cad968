#!/usr/bin/env bash
# Checks that the layers of the product cannot include upwards: from each
# layer's view of the sources, a header of the layer itself compiles, and a
# header of the layer above does not. Then that the host stays behind its
# boundary: no file of the layers above the platform, and none of the
# platform's role interfaces beside src/platform/posix, includes a header
# of the operating system or <filesystem>; and that the program's prefix
# of a line on standard error is written in one place.
#   check-layers.sh CXX LAYERS_DIR SOURCE_DIR
set -u
cxx=$1
layers=$2
source=$3
order=(support platform bbsdata listing app)
header_of() {
  case $1 in
    support) echo support/PString.h ;;
    platform) echo platform/Platform.h ;;
    bbsdata) echo bbsdata/Records.h ;;
    listing) echo listing/ListWriter.h ;;
    app) echo app/Options.h ;;
  esac
}
compiles() {
  printf '#include "%s"\n' "$2" | "$cxx" -std=c++20 -fsyntax-only -I "$layers/$1" -x c++ - 2>/dev/null
}
status=0
for i in "${!order[@]}"; do
  layer=${order[$i]}
  if ! compiles "$layer" "$(header_of "$layer")"; then
    echo "layer $layer cannot include its own $(header_of "$layer")"
    status=1
  fi
  for above in "${order[@]:$((i + 1))}"; do
    if compiles "$layer" "$(header_of "$above")"; then
      echo "layer $layer can include $(header_of "$above") of the layer $above above it"
      status=1
    fi
  done
done
[ $status = 0 ] && echo "every layer sees only itself and the layers below it"
os_headers='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(sys/[^>]*|unistd\.h|fcntl\.h|dirent\.h|poll\.h|pthread\.h|sched\.h|signal\.h|langinfo\.h|termios\.h|dlfcn\.h|filesystem)>'
if found=$(grep -EHn "$os_headers" "$source"/src/platform/*.h "$source"/src/platform/*.cpp "$source"/src/bbsdata/* \
             "$source"/src/listing/* "$source"/src/app/*); then
  echo "only src/platform/posix may use the host's own interfaces:"
  echo "$found"
  status=1
else
  echo "the operating system is used only behind the platform's roles, in src/platform/posix"
fi
prefixes=$(grep -rHn '"quorvane: ' "$source"/src | grep -Ev '^[^:]*:[0-9]+:[[:space:]]*//')
if [ "$(printf '%s\n' "$prefixes" | grep -c .)" != 1 ]; then
  echo "the prefix \"quorvane: \" stands in more places than Diagnostics::kPrefix:"
  echo "$prefixes"
  status=1
fi
exit $status
