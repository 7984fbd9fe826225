# First frames of the asset-viewer module in headless Chromium next to three.js's loaders, and the
# module's size after Brotli (bench/viewer).
.PHONY: bench-viewer
BENCH_TARGETS += bench-viewer
bench-viewer: build-viewer
	node bench/viewer/viewer.bench.mjs
