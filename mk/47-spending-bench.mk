# Benchmarks of the spending rails (bench/spending): the purchases CSV of 5,000 records, the figures
# of a filter change, and a run's spending member with the team's rule answered in 50 ms.
.PHONY: bench-spending
BENCH_TARGETS += bench-spending
bench-spending:
	mkdir -p build/bench
	app/node_modules/.bin/rolldown --platform node --format esm --log-level silent bench/spending/spending.bench.ts --file build/bench/spending.bench.mjs
	node build/bench/spending.bench.mjs
