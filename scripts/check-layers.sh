#!/usr/bin/env bash
# The floors of src/ and who may include whom: a header of ours included from a
# folder that may not see it is reported, and so is the print queue linked into
# the web-process module. Usage: scripts/check-layers.sh [SOURCE_DIR [MODULE]]
set -uo pipefail
top=${1:-$(dirname "$0")/..}
module=${2:-}
cd "$top/src" || exit 2

# folder: the include prefixes it may use besides its own folder. Longer
# folder names are matched first.
declare -A allowed=(
  [config]=""
  [platform]="config/"
  [log]="config/"
  [printing]="config/ log/ platform/"
  [printing/preview]="config/"
  [browser]="config/ log/ platform/"
  [bridge]="config/"
  [devices]="config/ log/ platform/"
  [devices/vendor]="config/ log/"
  [devices/hfrdapi]="config/ log/ devices/vendor/"
  [devices/cards]="config/ log/ devices/vendor/ devices/hfrdapi/ devices/uid_text.h"
  [devices/tags]="config/ log/ devices/vendor/ devices/hfrdapi/ devices/cards/card_keys.h devices/uid_text.h"
  [telephony]="config/ log/ platform/"
  [net]="config/ log/ platform/"
  [bridge/page]="bridge/open_url_record.h config/ log/ platform/ devices/ printing/print_request.h printing/print_job.h"
  [bridge/host]="bridge/open_url_record.h config/ log/ platform/ printing/ browser/ telephony/ net/"
  [app]="config/ log/ platform/ printing/ browser/ bridge/host/ telephony/ net/"
)

# folder: system headers it may not include. Receipt pictures are drawn where
# there is no display (tools, the demo service), so no GTK or WebKit there.
declare -A forbidden=(
  [printing/preview]="gtk/ gdk/ webkit"
)

folder_of() {
  local path=$1 best=""
  for folder in "${!allowed[@]}"; do
    if [[ $path == "$folder/"* && ${#folder} -gt ${#best} ]]; then best=$folder; fi
  done
  echo "$best"
}

faults=0
while IFS= read -r file; do
  folder=$(folder_of "$file")
  if [ -z "$folder" ]; then
    echo "$file: a folder without layer rules (add it to scripts/check-layers.sh)"
    faults=$((faults + 1))
    continue
  fi
  while IFS= read -r included; do
    ok=0
    [[ $included == "$folder/"* ]] && ok=1
    for prefix in ${allowed[$folder]}; do
      [[ $included == "$prefix"* ]] && ok=1
    done
    if [ $ok = 0 ]; then
      echo "$file includes \"$included\", which $folder/ may not see"
      faults=$((faults + 1))
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  while IFS= read -r included; do
    for prefix in ${forbidden[$folder]:-}; do
      if [[ $included == "$prefix"* ]]; then
        echo "$file includes <$included>, which $folder/ may not use"
        faults=$((faults + 1))
      fi
    done
  done < <(sed -n 's/^#include <\([^>]*\)>.*/\1/p' "$file")
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort)

if [ -n "$module" ] && [ -f "$module" ]; then
  if nm -C "$module" | grep -qE 'vorna::(PrintQueue|RunPrintThread|ThePrintQueue)'; then
    echo "$module links the print queue or the print thread"
    faults=$((faults + 1))
  fi
fi
[ $faults = 0 ] && echo "layer rules hold"
exit $((faults > 0))
