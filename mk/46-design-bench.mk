# The UI panel designer (app/src/preview/design): an unchanged large `ui-tree` poll and a handle's
# pointer move on the page's thread, and draft round trips against the stand-in agent; in Chromium on
# the built page (run `make build-app` first), an inspector change until the preview shows it and a
# 1,000-part parts tree into the DOM.
.PHONY: bench-design bench-design-store bench-design-drafts bench-design-browser
BENCH_TARGETS += bench-design
bench-design: bench-design-store bench-design-drafts bench-design-browser

bench-design-store:
	mkdir -p build/bench
	app/node_modules/.bin/rolldown bench/design/designer.bench.ts --platform node --format esm \
	  --file build/bench/design-store.bench.mjs --log-level warn
	node build/bench/design-store.bench.mjs

bench-design-drafts:
	node bench/design/drafts.bench.mjs

bench-design-browser:
	node bench/design/browser.bench.mjs
