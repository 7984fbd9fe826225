#!/bin/bash
# Runs a Windows test program under wine64 in a prefix of its own, created for this run and removed
# after it, on a virtual display (the single-instance guard's hidden window needs one).
set -euo pipefail
program=$(realpath "$1")
shift
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[ -x "$wine" ] || { echo "wine64 is not installed (Debian package wine64)"; exit 1; }

prefix=$(mktemp -d /tmp/quillmoor-wine.XXXXXX)
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT

# The server is started on its own, its output going nowhere: it outlives each program, and
# must not hold the suite's output open.
inner=$(cat <<'SCRIPT'
set -eo pipefail
"$wineserver" -p 60 </dev/null >/dev/null 2>&1
echo "creating the wine prefix"
timeout 150 "$wine" wineboot -i </dev/null >/dev/null 2>&1
status=0
timeout 400 "$wine" "$program" "$@" </dev/null | tee "$WINEPREFIX/output.txt" || status=$?
"$wineserver" -k >/dev/null 2>&1 || true
# A program that crashed may leave wine's exit status at 0: only GoogleTest's own verdict counts.
if ! grep -q '^\[  PASSED  \]' "$WINEPREFIX/output.txt" ||
  grep -q '^\[  FAILED  \]' "$WINEPREFIX/output.txt"; then
  [ "$status" -ne 0 ] || status=1
fi
exit $status
SCRIPT
)
export wine wineserver program
xvfb-run -a -s '-screen 0 640x480x24' bash -c "$inner" run "$@"
