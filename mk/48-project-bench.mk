# Benchmarks of the project page's panels (bench/project): assets, search, image thumbnails and the
# history menu at size, in Chromium against app/dist: run `make build-app` first.
.PHONY: bench-project
BENCH_TARGETS += bench-project
bench-project:
	node bench/project/panels.bench.mjs
