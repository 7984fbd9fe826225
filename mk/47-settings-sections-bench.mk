# Benchmarks of the settings sections (bench/settings-sections): the usage export of 10,000 runs,
# and in the built page the usage section's first paint and "Save and restart" of the projects folder.
.PHONY: bench-settings-sections
BENCH_TARGETS += bench-settings-sections
bench-settings-sections:
	mkdir -p build/bench
	app/node_modules/.bin/rolldown --platform node --format esm --log-level silent \
	  bench/settings-sections/usage-csv.bench.ts --file build/bench/settings-sections-usage-csv.bench.mjs
	node build/bench/settings-sections-usage-csv.bench.mjs
	node bench/settings-sections/sections-paint.bench.mjs
