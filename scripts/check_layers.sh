#!/usr/bin/env bash
# Checks the layering of the source tree, bottom to top:
#   platform/ -> corvane/foundation -> corvane/audio, corvane/render
#   -> corvane/scene -> game/ -> kaltaro/, pellorin/ (the titles) -> programs/
# A file includes only from its own layer and the layers below it (audio and
# render do not include each other, nor do the two titles), and only platform/ includes SDL or
# OpenGL headers. The game layer and the titles reach the platform only
# through the engine's own headers: they include nothing from platform/. Includes of other folders are written from the top of the
# tree ("corvane/foundation/error.h"); a name without a folder is a
# neighbour in the same folder.
#
# Inside game/, its folders are rooms stacked the same way, bottom to top:
#   effects, world, career -> menus, rider -> race -> game/ itself
# The game object at game/'s top owns the race and the menus; the folders
# below it reach game/ only through the program core's shared headers (the
# title record, resources, 2D drawing, sounds, random draws, the loading
# screen, the game's actions), which include no folder of game/ themselves
# and do not name their classes either, not even by a forward declaration:
# where a title's hook needs a folder's class, that folder declares the hook.
# Likewise the rider reaches the race it rides in only through the face it
# declares (game/rider/rider_host.h), which the race implements.
# Prints each offending line; fails if any.
set -euo pipefail
cd "$(dirname "$0")/.."

# The folders each layer may include from, by layer folder.
declare -A allowed=(
  [platform]="platform"
  [corvane/foundation]="platform corvane/foundation"
  [corvane/audio]="platform corvane/foundation corvane/audio"
  [corvane/render]="platform corvane/foundation corvane/render"
  [corvane/scene]="platform corvane/foundation corvane/audio corvane/render corvane/scene"
  [game]="corvane game"
  [kaltaro]="corvane game kaltaro"
  [pellorin]="corvane game pellorin"
  [programs]="platform corvane game kaltaro pellorin programs"
)
layers=(platform corvane/foundation corvane/audio corvane/render corvane/scene game kaltaro pellorin programs)

# game/'s folders: the game/ folders (or single headers) each may include,
# besides corvane/ and the shared core headers.
declare -A game_allowed=(
  [game/effects]="game/effects"
  [game/world]="game/world"
  [game/career]="game/career"
  [game/menus]="game/menus game/career game/effects game/world"
  [game/rider]="game/rider game/effects game/world game/career"
  [game/race]="game/race game/rider game/world game/effects game/career game/menus"
)
game_core_headers="game/title.h game/game_action.h game/game_resources.h game/user_interface.h game/game_sounds.h game/random_draw.h game/loading_thread.h"
platform_headers='^(SDL|SDL2/|GL/|GLES|EGL/|KHR/|glad/)'
include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^>"]+)[>"]'

failures=0
fail() {
  echo "check_layers: $1" >&2
  failures=$((failures + 1))
}

# Whether a file under game/ may include a header of game/.
check_game_include() {
  local file=$1 header=$2 where=$3 folder entry
  folder=$(dirname "$file")
  if [ "$folder" = game ]; then
    # The core's shared headers stay at the bottom: from game/ they include
    # only each other.
    if [[ " $game_core_headers " == *" $file "* ]] && [[ " $game_core_headers " != *" $header "* ]]; then
      fail "$where  (a shared core header includes from game/ only the other shared core headers)"
    fi
    return
  fi
  [[ " $game_core_headers " == *" $header "* ]] && return
  for entry in ${game_allowed[$folder]}; do
    if [[ $header == "$entry"/* || $header == "$entry" ]]; then return; fi
  done
  fail "$where  ($folder may include from game/ only: ${game_allowed[$folder]} and the shared core headers)"
}

for layer in "${layers[@]}"; do
  [ -d "$layer" ] || continue
  while IFS= read -r -d '' file; do
    line_number=0
    while IFS= read -r line; do
      line_number=$((line_number + 1))
      [[ $line =~ $include_pattern ]] || continue
      delimiter=${BASH_REMATCH[1]}
      header=${BASH_REMATCH[2]}
      where="$file:$line_number: $line"
      if [ "$delimiter" = "<" ]; then
        if [ "$layer" != platform ] && [[ $header =~ $platform_headers ]]; then
          fail "$where  (SDL and OpenGL belong to platform/)"
        fi
        continue
      fi
      [[ $header == */* ]] || continue
      if [[ $header == *..* ]]; then
        fail "$where  (include from the top of the tree, not with ..)"
        continue
      fi
      ok=false
      for folder in ${allowed[$layer]}; do
        if [[ $header == "$folder"/* ]]; then ok=true; break; fi
      done
      # A subfolder of the file's own folder (game/menus from game/).
      if ! $ok && [ -f "$(dirname "$file")/$header" ]; then ok=true; fi
      $ok || fail "$where  ($layer may include only from: ${allowed[$layer]})"
      if $ok && [ "$layer" = game ] && [[ $header == game/* ]]; then
        check_game_include "$file" "$header" "$where"
      fi
    done <"$file"
  done < <(find "$layer" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.inl' \) -print0)
done

# The shared core headers declare no class of game/ above them (its folders
# and the rest of the program core), not even ahead: a forward declaration
# would tie the bottom floor to a floor above it without an include.
declare -A game_upper_classes=()
type_pattern='^[[:space:]]*(class|struct|union|enum([[:space:]]+(class|struct))?)[[:space:]]+([A-Za-z_][A-Za-z0-9_]*)'
while IFS= read -r found; do
  header=${found%%:*}
  line=${found#*:}
  [[ " $game_core_headers " == *" $header "* ]] && continue
  [[ $line =~ $type_pattern ]] && [[ $line != *";"* ]] && game_upper_classes[${BASH_REMATCH[4]}]=$header
done < <(grep -rE --include='*.h' "$type_pattern" game)
for header in $game_core_headers; do
  [ -f "$header" ] || continue
  line_number=0
  while IFS= read -r line; do
    line_number=$((line_number + 1))
    [[ $line =~ $type_pattern[[:space:]]*(:[^{]*)?\;[[:space:]]*(//.*)?$ ]] || continue
    name=${BASH_REMATCH[4]}
    if [ -n "${game_upper_classes[$name]+set}" ]; then
      fail "$header:$line_number: $line  (declares $name of ${game_upper_classes[$name]}, above the shared core headers)"
    fi
  done <"$header"
done

# A new folder under corvane/ needs its place in the order above.
for folder in corvane/*/; do
  folder=${folder%/}
  [ -n "${allowed[$folder]+set}" ] || fail "$folder is not a known layer: add it to scripts/check_layers.sh"
done

# A new folder under game/ needs its place in the order above.
for folder in game/*/; do
  folder=${folder%/}
  [ -n "${game_allowed[$folder]+set}" ] || fail "$folder is not a known folder of game/: add it to scripts/check_layers.sh"
done

if [ "$failures" -ne 0 ]; then
  echo "check_layers: $failures include(s) break the layering" >&2
  exit 1
fi
echo "check_layers: the layering holds"
