# XR fixtures (app/src/preview): the scene and picture comparisons on large inputs.
.PHONY: bench-xr
BENCH_TARGETS += bench-xr

bench-xr:
	mkdir -p build/bench
	app/node_modules/.bin/rolldown bench/xr/compare.bench.ts --platform node --format esm \
	  --file build/bench/xr-compare.bench.mjs --log-level warn
	node build/bench/xr-compare.bench.mjs

# compareImages in Chromium on full-size pictures.
.PHONY: bench-xr-browser
BENCH_TARGETS += bench-xr-browser
bench-xr-browser:
	mkdir -p build/bench
	app/node_modules/.bin/rolldown bench/xr/images.page.ts --platform browser --format esm \
	  --file build/bench/xr-images.js --log-level warn --no-code-splitting
	node bench/xr/browser.bench.mjs build/bench/xr-images.js

# A 20 MB recording saved as a fixture and its replay sent, with the page's code against the
# stand-in agent.
.PHONY: bench-xr-recording
BENCH_TARGETS += bench-xr-recording
bench-xr-recording:
	mkdir -p build/bench
	app/node_modules/.bin/rolldown bench/xr/recording.page.ts --platform node --format esm \
	  --file build/bench/xr-recording.mjs --log-level warn
	node bench/xr/recording.bench.mjs build/bench/xr-recording.mjs

# Capture pressed to the capture sheet shown, in the built page (make build-app) with the stand-ins.
.PHONY: bench-xr-capture
BENCH_TARGETS += bench-xr-capture
bench-xr-capture:
	node bench/xr/capture.bench.mjs
