# Agent runs (app/src/runs): recording a long run's events.
.PHONY: bench-runs
BENCH_TARGETS += bench-runs
bench-runs:
	mkdir -p build/bench
	app/node_modules/.bin/rolldown bench/runs/record.bench.ts --platform node --format esm \
	  --file build/bench/runs-record.bench.mjs --log-level warn
	node build/bench/runs-record.bench.mjs
