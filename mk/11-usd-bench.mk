# Reading speed of the USD module in headless Chromium, next to three.js's own USD parsers on the
# same generated files (bench/usd-browser).
.PHONY: bench-usd-browser
BENCH_TARGETS += bench-usd-browser
bench-usd-browser: build-usd
	node bench/usd-browser/usd-browser.bench.mjs
