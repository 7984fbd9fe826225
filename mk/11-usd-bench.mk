# Reading speed of the USD module in headless Chromium, next to three.js's own USD parsers on the
# same generated files (bench/usd-browser).
.PHONY: bench-usd-browser
BENCH_TARGETS += bench-usd-browser
bench-usd-browser: build-usd
	node bench/usd-browser/usd-browser.bench.mjs
# Reading time of the shapes of very large layers (bench/usd/shapes.bench.mjs), at 200,000 each.
.PHONY: bench-usd-shapes
BENCH_TARGETS += bench-usd-shapes
bench-usd-shapes: build-usd
	node bench/usd/shapes.bench.mjs
# Scene speed of the USD module in Node: composition over many layers, the metadata of many
# instances, and every array of a million triangles (bench/usd/scene.bench.mjs).
.PHONY: bench-usd-scene
BENCH_TARGETS += bench-usd-scene
bench-usd-scene: build-usd
	node bench/usd/scene.bench.mjs
# The page's build imports the USD module's glue, which build-usd-wasm copies into app/src.
build-app: build-usd-wasm
# Bytes to every array of a million triangles in 200 meshes, ours against three.js's USD loader,
# in headless Chromium (bench/usd-browser/arrays.bench.mjs).
.PHONY: bench-usd-browser-arrays
BENCH_TARGETS += bench-usd-browser-arrays
bench-usd-browser-arrays: build-usd
	node bench/usd-browser/arrays.bench.mjs
# Whole USD loads through the viewer in headless Chromium: a million triangles in 100 layers with
# 20 textures, three.js's USD loader on its single-file form, a 40-layer Hub chain with and without
# sibling preloading (bench/usd-browser/load.bench.mjs).
.PHONY: bench-usd-browser-load
BENCH_TARGETS += bench-usd-browser-load
bench-usd-browser-load: build-usd-wasm
	node bench/usd-browser/load.bench.mjs
# The renderer's floor under bench-usd-browser-load: the same triangles and textures prebuilt and
# drawn by a bare three.js page in the same browser (bench/usd-browser/floor.bench.mjs). Both run
# with the compositor on SwiftShader; USD_BENCH_GL=readback gives the test suites' set-up, where
# every frame is read back on the page's thread (bench/support/webGlBrowser.mjs).
.PHONY: bench-usd-browser-floor
BENCH_TARGETS += bench-usd-browser-floor
bench-usd-browser-floor:
	node bench/usd-browser/floor.bench.mjs
