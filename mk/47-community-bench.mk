# Benchmarks of the community screen and the published apps (bench/community), in the page built
# against the hosted stand-in (app/dist-hosted, built from app/dist when missing or older).
.PHONY: bench-community
BENCH_TARGETS += bench-community
bench-community:
	node bench/community/community.bench.mjs
