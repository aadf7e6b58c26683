#!/usr/bin/env bash
# Installs the build into a fresh prefix and starts the installed game from another folder,
# with no TIGHTSPOT_ASSETS, so that every file it opens must come from the install tree.
# Usage: install_tree_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log"

fail() { echo "FAIL: $*" >&2; exit 1; }

app_id=com.tightspot.game
desktop=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml

# The desktop files and every asset of the source tree.
for f in bin/tightspot share/applications/$app_id.desktop share/man/man6/tightspot.6 \
         share/metainfo/$app_id.metainfo.xml share/doc/tightspot/settings.md; do
  [[ -f $prefix/$f ]] || fail "$f is not installed"
done
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}'; }
for s in 16 32 48 64 128 256 512; do
  icon=$prefix/share/icons/hicolor/${s}x${s}/apps/$app_id.png
  [[ -f $icon ]] || fail "no ${s}x${s} icon"
  # PNG width and height are the big-endian words at bytes 16 and 20.
  read -r w h < <(png_size "$icon")
  [[ $w == "$s" && $h == "$s" ]] || fail "${s}x${s} icon is ${w}x${h}"
done
(cd "$src/assets" && find . -type f) | while read -r f; do
  cmp -s "$src/assets/$f" "$prefix/share/tightspot/assets/$f" || fail "asset $f missing or different"
done

# The store metadata: the desktop entry and the AppStream file pass their validators with
# nothing to remark, and they agree on the id, the binary and the icon.
for tool in desktop-file-validate appstreamcli; do
  command -v $tool >/dev/null || fail "$tool is missing (scripts/setup-deps installs it)"
done
grep -q '^Exec=tightspot$' "$desktop" || fail "desktop Exec"
grep -q "^Icon=$app_id\$" "$desktop" || fail "desktop Icon"
grep -q "^StartupWMClass=$app_id\$" "$desktop" || fail "desktop StartupWMClass"
out=$(desktop-file-validate "$desktop" 2>&1) || { echo "$out"; fail "the desktop entry does not validate"; }
[[ -z $out ]] || { echo "$out"; fail "desktop-file-validate has remarks"; }
appstreamcli validate --pedantic --no-net --explain "$metainfo" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; fail "AppStream metadata does not validate"; }
if grep -Eq '^[EWIP]:' "$work/appstream.log"; then cat "$work/appstream.log"; fail "AppStream remarks"; fi
grep -q "<id>$app_id</id>" "$metainfo" || fail "metainfo id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "metainfo launchable"
grep -q '@PROJECT_VERSION@' "$metainfo" && fail "metainfo version not filled in"
for attr in money-advertising money-purchasing social-info; do
  grep -q "content_attribute id=\"$attr\"" "$metainfo" || fail "OARS rating lacks $attr"
done
# Each screenshot is a picture of docs/screenshots/ with the size the file declares.
shots=$(grep -o 'width="[0-9]*" height="[0-9]*">[^<]*' "$metainfo" || true)
[[ -n $shots ]] || fail "no screenshots"
while read -r line; do
  w=$(sed 's/width="\([0-9]*\)".*/\1/' <<<"$line"); h=$(sed 's/.*height="\([0-9]*\)".*/\1/' <<<"$line")
  file=$src/docs/screenshots/$(basename "${line##*>}")
  [[ -f $file ]] || fail "screenshot ${line##*>} is not in docs/screenshots"
  read -r fw fh < <(png_size "$file")
  [[ $fw == "$w" && $fh == "$h" ]] || fail "$file is ${fw}x${fh}, the metainfo says ${w}x${h}"
done <<<"$shots"
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$prefix/share/man/man6/tightspot.6" 2>&1 >/dev/null | grep . &&
    fail "man page warnings"
fi

# Runs the installed game from an empty folder; exit 0 and no error or warning in its log.
run() {
  local name=$1
  shift
  local dir=$work/run-$name
  mkdir -p "$dir/cwd" "$dir/config/tightspot"
  if [[ -n ${SETTINGS:-} ]]; then printf '%s\n' "$SETTINGS" >"$dir/config/tightspot/settings.json"; fi
  (cd "$dir/cwd" && env -u TIGHTSPOT_ASSETS HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" \
       XDG_DATA_HOME="$dir/data" "$prefix/bin/tightspot" "$@" >"$dir/out.log" 2>&1) ||
    { cat "$dir/out.log"; fail "$name: exit $?"; }
  local log=$dir/data/tightspot/tightspot.log
  [[ -s $log ]] || fail "$name: no log at $log"
  if grep -E '^\[(error|warning|critical)\]' "$log"; then fail "$name: errors in the log"; fi
  grep -q "Remote config source: $prefix/share/tightspot/assets/remote_config.json" "$log" ||
    fail "$name: the remote configuration did not come from the install tree"
  echo "ok: $name"
}

run menu --headless --frames 240
run level --headless --frames 240 --level 5 --vehicle 1
SETTINGS='{"msaaSamples": 0, "keys": {"throttle": ["i", "up"], "handbrake": "left shift"}}' \
  run settings --headless --frames 240 --level 2 --mode modern
SDL_VIDEODRIVER=offscreen run offscreen --offscreen --frames 20 --scene "Main Menu"
