#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what lands there: the two
# programs, executable; the desktop launcher, whose Exec and Icon name those
# installed files; the icon, which must render.
#   install.sh <cmake> <build dir>
# desktop-file-validate and rsvg-convert come from scripts/install-deps; without
# them the checks they do are skipped with a note, except in CI (CI=true).
set -euo pipefail

cmake=$1
build=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/r7310-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# A tool the check needs; missing: fails in CI, skipped elsewhere.
have() {
  command -v "$1" >/dev/null 2>&1 && return 0
  if [ "${CI:-}" = true ]; then
    fail "$1 is not installed (scripts/install-deps installs it)"
  else
    echo "SKIP: $1 is not installed (scripts/install-deps installs it)"
  fi
  return 1
}

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

for exe in r7310 r7310-sim; do
  f=$prefix/bin/$exe
  if [ ! -f "$f" ]; then
    fail "bin/$exe not installed"
  elif [ ! -x "$f" ]; then
    fail "bin/$exe is not executable"
  fi
done

desktop=$prefix/share/applications/r7310.desktop
icon=$prefix/share/icons/hicolor/scalable/apps/r7310.svg

if [ ! -f "$desktop" ]; then
  fail "share/applications/r7310.desktop not installed"
else
  # "Key=value" of the [Desktop Entry] group.
  entry() { awk -F= -v key="$1" '/^\[/ {g = $0} g == "[Desktop Entry]" && $1 == key {print substr($0, length(key) + 2)}' "$desktop"; }
  [ "$(entry Type)" = Application ] || fail "Type is '$(entry Type)', not Application"
  [ "$(entry Name)" = R7310 ] || fail "Name is '$(entry Name)', not R7310"
  [ -n "$(entry Comment)" ] || fail "no Comment"
  [ "$(entry Terminal)" = false ] || fail "Terminal is '$(entry Terminal)', not false"
  exec_name=$(entry Exec)
  [ -x "$prefix/bin/${exec_name%% *}" ] || fail "Exec=$exec_name is not a program installed in bin/"
  icon_name=$(entry Icon)
  [ "$prefix/share/icons/hicolor/scalable/apps/$icon_name.svg" = "$icon" ] ||
    fail "Icon=$icon_name does not name the installed icon"
  if have desktop-file-validate; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects r7310.desktop"
  fi
fi

if [ ! -f "$icon" ]; then
  fail "share/icons/hicolor/scalable/apps/r7310.svg not installed"
elif have rsvg-convert; then
  rsvg-convert -w 48 -h 48 "$icon" -o "$prefix/icon.png" || fail "r7310.svg does not render"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; installed files:" >&2
  (cd "$prefix" && find . -type f | sort) >&2
  exit 1
fi
echo "install: all files in place under a temporary prefix"
