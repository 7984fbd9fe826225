# Benchmarks of the spending rails (bench/spending): the purchases CSV of 5,000 records, the figures
# of a filter change, and a run's spending member with the team's rule answered in 50 ms; in
# Chromium, the purchases section of 5,000 records to first paint and a filter change to the
# repaint (needs `make build-app`).
.PHONY: bench-spending bench-spending-figures bench-spending-browser
BENCH_TARGETS += bench-spending
bench-spending:
	@for t in bench-spending-figures bench-spending-browser; do $(MAKE) --no-print-directory $$t || exit 1; done

bench-spending-figures:
	mkdir -p build/bench
	app/node_modules/.bin/rolldown --platform node --format esm --log-level silent bench/spending/spending.bench.ts --file build/bench/spending.bench.mjs
	node build/bench/spending.bench.mjs

bench-spending-browser:
	node bench/spending/purchases-browser.bench.mjs
