#!/bin/sh
# Runs a command on a virtual display of its own, whose number Xvfb picks among the free ones: each
# window test gets a screen, pointer and clipboard that no other test left anything on.
#   with-display.sh COMMAND [ARGUMENT]...
set -u
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
stop() { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"; }
trap 'stop; exit 130' INT TERM
# Xvfb writes the number once it accepts clients.
until grep -q . "$dir/display" 2>/dev/null; do
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "with-display.sh: Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    rm -rf "$dir"
    exit 1
  fi
  sleep 0.05
done
DISPLAY=":$(cat "$dir/display")" "$@"
code=$?
stop
exit "$code"
