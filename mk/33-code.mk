# Code editing (app/src/code): the file edit store under typing.
.PHONY: bench-code
BENCH_TARGETS += bench-code
bench-code:
	mkdir -p build/bench
	app/node_modules/.bin/rolldown bench/code/editStore.bench.ts --platform node --format esm \
	  --file build/bench/code-editStore.bench.mjs --log-level warn
	node build/bench/code-editStore.bench.mjs
