# XR fixtures (app/src/preview): the scene and picture comparisons on large inputs.
.PHONY: bench-xr
BENCH_TARGETS += bench-xr

bench-xr:
	mkdir -p build/bench
	app/node_modules/.bin/rolldown bench/xr/compare.bench.ts --platform node --format esm \
	  --file build/bench/xr-compare.bench.mjs --log-level warn
	node build/bench/xr-compare.bench.mjs
