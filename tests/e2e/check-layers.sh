#!/usr/bin/env bash
# Checks that the layers of the product cannot include upwards: from each
# layer's view of the sources, a header of the layer itself compiles, and a
# header of the layer above does not.
#   check-layers.sh CXX LAYERS_DIR
set -u
cxx=$1
layers=$2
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
exit $status
