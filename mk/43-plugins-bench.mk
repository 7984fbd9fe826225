# Benchmarks of plug-ins and memory (bench/plugins): a run's plug-in secrets through a 2 ms vault
# bridge, and in Chromium the memory list of 2,000 items to first paint and opening one item. The
# browser part needs `make build-app`.
.PHONY: bench-plugins bench-plugins-secrets bench-plugins-memory
BENCH_TARGETS += bench-plugins
bench-plugins:
	@for t in bench-plugins-secrets bench-plugins-memory; do $(MAKE) --no-print-directory $$t || exit 1; done

bench-plugins-secrets:
	mkdir -p build/bench
	app/node_modules/.bin/rolldown --platform node --format esm --log-level silent \
	  bench/plugins/secrets.bench.ts --file build/bench/plugins-secrets.bench.mjs
	node build/bench/plugins-secrets.bench.mjs
bench-plugins-memory:
	node bench/plugins/memory-browser.bench.mjs
