#!/bin/bash
# Fetches Debian's source of the Dear ImGui the Linux build compiles (the
# source version of the installed libimgui-dev, Debian's patches applied) into
# a cache outside the clone: $KELPO_IMGUI_CACHE/<version>, by default
# /var/cache/kelpo-imgui/<version>. Debian's libimgui-dev ships only a
# libimgui.a with 16-bit characters and no sources; cmake/imgui.cmake compiles
# these with 32-bit ones. Does nothing when the version is already there.
# scripts/install-deps.sh runs it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
version=$(dpkg-query -W -f='${source:Version}' libimgui-dev 2> /dev/null || true)
[ -n "$version" ] || { echo "fetch-imgui-source: libimgui-dev is not installed" >&2; exit 1; }
cache=${KELPO_IMGUI_CACHE:-/var/cache/kelpo-imgui}
target=$cache/$version
[ -f "$target/imgui.cpp" ] && exit 0

mkdir -p "$cache"
# Built beside the target and moved into place whole, so an interrupted fetch
# never leaves a half source where the build looks.
work=$(mktemp -d "$cache/.fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "fetch-imgui-source: fetching Debian's imgui $version into $target"
(cd "$work" &&
   "$here/debian-apt.sh" "$work/apt" update > "$work/apt.log" 2>&1 &&
   "$here/debian-apt.sh" "$work/apt" source --download-only "imgui=$version" >> "$work/apt.log" 2>&1 &&
   dpkg-source -q -x imgui_*.dsc imgui >> "$work/apt.log" 2>&1) ||
  { cat "$work/apt.log" >&2; echo "fetch-imgui-source: could not fetch imgui $version" >&2; exit 1; }
rm -rf "$target"
mv "$work/imgui" "$target"
