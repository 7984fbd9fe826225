#!/bin/sh
# Without a display the shell says why on standard error and ends with code 1.
#   no_display.sh <path of the Quillmoor executable>
set -u
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_RUNTIME_DIR="$home/runtime" \
  XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  "$1" >/dev/null 2>"$home/stderr"
code=$?
cat "$home/stderr"
if [ "$code" -ne 1 ]; then
  echo "not ok - exit code $code, expected 1"
  exit 1
fi
if ! grep -qxF "cannot open the display: no window can be shown (is DISPLAY or WAYLAND_DISPLAY set?)" \
  "$home/stderr"; then
  echo "not ok - standard error does not say that there is no display"
  exit 1
fi
echo "ok - no display: exit code 1 and the reason on standard error"
