# The preview (app/src/preview): the scene tree's rows and its poll answers on a large scene, and
# the scene panel and the preview start in the built page.
.PHONY: bench-preview bench-preview-rows bench-preview-page
BENCH_TARGETS += bench-preview
bench-preview: bench-preview-rows bench-preview-page

bench-preview-rows:
	mkdir -p build/bench
	app/node_modules/.bin/rolldown bench/preview/sceneRows.bench.ts --platform node --format esm \
	  --file build/bench/preview-rows.bench.mjs --log-level warn
	node build/bench/preview-rows.bench.mjs

bench-preview-page:
	node bench/preview/page.bench.mjs
