#!/usr/bin/env bash
# The no-change build: `make build` on a built tree (goal: under 10 s), the shell's part alone, and
# the shell's part after the page's build rewrote its files with the same bytes (no re-embedding,
# no relink). Each figure is the median of five runs after one that builds what is missing.
set -euo pipefail
cd "$(dirname "$0")/../.."

median_seconds() {
  local samples=()
  for _ in 1 2 3 4 5; do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    samples+=("$(echo "$end - $start" | bc)")
  done
  printf '%s\n' "${samples[@]}" | sort -n | sed -n 3p
}

rewrite_page_then_build_shell() {
  find app/dist -type f -exec touch {} +
  make --no-print-directory build-shell
}

make --no-print-directory build >/dev/null 2>&1
whole=$(median_seconds make --no-print-directory build)
shell=$(median_seconds make --no-print-directory build-shell)
rewritten=$(median_seconds rewrite_page_then_build_shell)
printf 'make build, nothing changed:                 %6.2f s (goal: under 10 s)\n' "$whole"
printf 'make build-shell, nothing changed:           %6.2f s\n' "$shell"
printf 'make build-shell, page rewritten unchanged:  %6.2f s\n' "$rewritten"
