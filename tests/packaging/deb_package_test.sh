#!/usr/bin/env bash
# Builds the .deb with CPack, checks its control file and contents with dpkg-deb, and starts
# the game unpacked from it headless in a fresh folder. (apt install itself needs root and
# the network, so it is checked by hand; see README.md.)
# Usage: deb_package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/tightspot_*_amd64.deb)
[[ -f ${debs[0]} ]] || fail "no tightspot_*_amd64.deb"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == tightspot ]] || fail "Package"
[[ $(field Architecture) == amd64 ]] || fail "Architecture"
[[ $(field Section) == games ]] || fail "Section"
[[ -n $(field Maintainer) && -n $(field Description) ]] || fail "Maintainer/Description"
depends=$(field Depends)
# Package names alone, one a line.
names=$(tr '|,' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')

# Every library the binary links must come from a package in Depends.
dpkg-deb -x "$deb" "$work/root"
bin=$work/root/usr/bin/tightspot
[[ -x $bin ]] || fail "no /usr/bin/tightspot"
for lib in $(readelf -d "$bin" | awk '/NEEDED/{gsub(/[][]/,"",$5); print $5}'); do
  path=$(ldd "$bin" | awk -v n="$lib" '$1==n{print $3}')
  [[ -n $path ]] || fail "$lib does not resolve"
  real=$(readlink -f "$path")
  pkg=$(dpkg -S "$real" 2>/dev/null || dpkg -S "${real#/usr}" 2>/dev/null || true)
  pkg=${pkg%%:*}
  [[ -n $pkg ]] || fail "no package owns $real"
  grep -qxF "$pkg" <<<"$names" || fail "Depends lacks $pkg (for $lib)"
done
for pkg in fonts-dejavu-core libgl1-mesa-dri; do
  grep -qxF "$pkg" <<<"$names" || fail "Depends lacks $pkg"
done

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/tightspot ./usr/share/applications/com.tightspot.game.desktop \
         ./usr/share/man/man6/tightspot.6 ./usr/share/metainfo/com.tightspot.game.metainfo.xml \
         ./usr/share/tightspot/assets/remote_config.json ./usr/share/tightspot/assets/courses/30.json \
         ./usr/share/icons/hicolor/512x512/apps/com.tightspot.game.png ./usr/share/doc/tightspot/copyright; do
  grep -qxF "$f" <<<"$contents" || fail "$f is not in the package"
done
# Nothing from the build machine: no build paths in the run path, no files outside /usr.
grep -v '^\./usr/' <<<"$contents" | grep -v '^\./$' && fail "files outside /usr"
readelf -d "$bin" | grep -Eq 'RPATH|RUNPATH' && fail "the binary keeps a run path"

# The unpacked tree runs from a fresh folder: /usr/bin/../share/tightspot/assets.
mkdir -p "$work/fresh"
(cd "$work/fresh" && env -u TIGHTSPOT_ASSETS HOME="$work/fresh" XDG_CONFIG_HOME="$work/fresh/config" \
   XDG_DATA_HOME="$work/fresh/data" "$bin" --headless --frames 240 --level 3 >"$work/run.log" 2>&1) ||
  { cat "$work/run.log"; fail "the unpacked game exits with an error"; }
log=$work/fresh/data/tightspot/tightspot.log
if grep -E '^\[(error|warning|critical)\]' "$log"; then fail "errors in the log"; fi
grep -q "Remote config source: $work/root/usr/share/tightspot/assets/remote_config.json" "$log" ||
  fail "the assets did not come from the package"
echo "ok: $(basename "$deb")"
