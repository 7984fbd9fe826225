# Motion documents: timings of an edit and a sample on the largest take (app/src/motion).
.PHONY: bench-motion
BENCH_TARGETS += bench-motion
bench-motion:
	mkdir -p build/bench
	app/node_modules/.bin/rolldown bench/motion/motion.bench.ts --platform node --format esm \
	  --file build/bench/motion.bench.mjs --log-level warn
	node --expose-gc build/bench/motion.bench.mjs
