#!/usr/bin/env bash
# scripts/web-pack on its own (with a stand-in engine): what it packs, and what it refuses.
#   - every regular file, names with spaces and non-ASCII letters included, listed in
#     manifest.json; hidden files, symbolic links and an earlier site inside the demo left out;
#   - an earlier site is replaced; a directory of other files, or one holding the demo, is
#     refused with status 2 and left as it was.
# Usage: web_pack_test.sh WEB_PACK
set -euo pipefail
pack=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

engine="$work/engine"
mkdir -p "$engine"
echo 'export default null;' > "$engine/demo_engine.mjs"
printf '\0asm' > "$engine/demo_engine.wasm"

demo="$work/demo"
mkdir -p "$demo/DATA/PCX" "$demo/data/music" "$demo/.git"
echo script > "$demo/DATA/Script.scr"
echo picture > "$demo/DATA/PCX/Bild mit Ärger.PCX"
echo music > "$demo/data/music/quimbole.mp3"
echo hidden > "$demo/.hidden"
echo git > "$demo/.git/config"
echo secret > "$work/outside.txt"
ln -s "$work/outside.txt" "$demo/DATA/link.txt"

# A first site inside the demo directory, then a second one over it.
"$pack" --engine "$engine" "$demo" "$demo/site" > /dev/null
"$pack" --engine "$engine" "$demo" "$demo/site" > /dev/null
site="$demo/site"
listed=$(python3 -c 'import json,sys; print("\n".join(json.load(open(sys.argv[1]))["files"]))' "$site/manifest.json")
expected=$'DATA/Script.scr\nDATA/PCX/Bild mit Ärger.PCX\ndata/music/quimbole.mp3'
check "the manifest lists every regular file and nothing else" test "$listed" == "$expected"
check "the files are copied" cmp -s "$demo/DATA/PCX/Bild mit Ärger.PCX" "$site/demo/DATA/PCX/Bild mit Ärger.PCX"
check "the page and the engine are in the site" test -f "$site/index.html" -a -f "$site/player.js" -a -f "$site/demo_engine.wasm"
check "no hidden file, link or earlier site is packed" test ! -e "$site/demo/.hidden" -a ! -e "$site/demo/DATA/link.txt" -a ! -e "$site/demo/site"
check "no temporary directory is left" test -z "$(find "$demo" "$work" -maxdepth 1 -name '.web-pack-*')"

# Refusals: status 2, nothing touched.
other="$work/documents"
mkdir -p "$other"
echo keep > "$other/letter.txt"
status=0
"$pack" --engine "$engine" "$demo" "$other" 2> "$work/err" || status=$?
check "a directory of other files is refused" test "$status" -eq 2
check "and left as it was" test "$(cat "$other/letter.txt")" == keep
check "with a reason" grep -q "is not a site web-pack wrote" "$work/err"
status=0
"$pack" --engine "$engine" "$site/demo" "$site" 2> "$work/err" || status=$?
check "a site holding the demo is refused" test "$status" -eq 2
check "and the demo stays" test -f "$site/demo/DATA/Script.scr"

((failures == 0)) && echo "all web-pack checks passed"
exit $((failures > 0))
