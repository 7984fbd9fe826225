# The motion editor's work per step on large takes, without the page (bench/motion-editor).
.PHONY: bench-motion-editor
BENCH_TARGETS += bench-motion-editor
bench-motion-editor:
	mkdir -p build/bench
	app/node_modules/.bin/rolldown bench/motion-editor/editor.bench.ts --platform node --format esm \
	  --file build/bench/motion-editor.bench.mjs --log-level warn
	node build/bench/motion-editor.bench.mjs

# The same editor in Chromium on the built page, with the stand-in agent and the project's preview.
.PHONY: bench-motion-editor-page
BENCH_TARGETS += bench-motion-editor-page
bench-motion-editor-page:
	node bench/motion-editor/page.bench.mjs
