#!/bin/sh
# The sample scene's generation keeps what an author edited: run it once, edit the scene, run it
# again (the edit must stay and be reported), delete the scene (it must come back as generated).
# Usage: sample_scene_keeps_edits.sh CMAKE SAMPLESCENE SCENETOOL GENERATE_SCRIPT
set -eu
cmake=$1 samplescene=$2 scenetool=$3 generate=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
run() {
  "$cmake" -DSAMPLESCENE="$samplescene" -DSCENETOOL="$scenetool" -DSCENE="$dir/scene.json" \
    -DSCRIPT="$dir/DATA/SCRIPTS/Script.scr" -DSTAMP="$dir/.generated-scene" -P "$generate" > "$dir/log" 2>&1
}
fail() { echo "FAIL: $*"; cat "$dir/log"; exit 1; }

run || fail "first generation"
[ -s "$dir/scene.json" ] && [ -s "$dir/DATA/SCRIPTS/Script.scr" ] || fail "nothing generated"
cp "$dir/scene.json" "$dir/generated.json"

# An edited scene survives the next generation, which says so.
sed 's/"startTick": 1000/"startTick": 1001/' "$dir/generated.json" > "$dir/scene.json"
cp "$dir/scene.json" "$dir/edited.json"
run || fail "second generation"
cmp -s "$dir/scene.json" "$dir/edited.json" || fail "the edited scene was overwritten"
grep -q "Kept the sample scene" "$dir/log" || fail "the kept edit was not reported"

# So does an edited script.
cp "$dir/generated.json" "$dir/scene.json"
printf 'x' >> "$dir/DATA/SCRIPTS/Script.scr"
cp "$dir/DATA/SCRIPTS/Script.scr" "$dir/edited.scr"
run || fail "third generation"
cmp -s "$dir/DATA/SCRIPTS/Script.scr" "$dir/edited.scr" || fail "the edited script was overwritten"

# Deleting both brings the generated ones back.
rm "$dir/scene.json" "$dir/DATA/SCRIPTS/Script.scr"
run || fail "fourth generation"
cmp -s "$dir/scene.json" "$dir/generated.json" || fail "the scene did not come back"
[ -s "$dir/DATA/SCRIPTS/Script.scr" ] || fail "the script did not come back"
echo "sample scene generation keeps edits: ok"
