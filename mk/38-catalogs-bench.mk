# Benchmarks of the built-in catalogues in the built page (bench/catalogs): their share of the
# first screen's JavaScript, opening the template picker and the skills screen, and a key press in
# the directory's search. They measure app/dist as it is: run `make build-app` first.
.PHONY: bench-catalogs
BENCH_TARGETS += bench-catalogs
bench-catalogs:
	node bench/catalogs/catalogs.bench.mjs
