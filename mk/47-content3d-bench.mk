# Benchmarks of the 3D content tools (bench/content3d): the asset library's answers from the agent
# stand-in over loopback.
.PHONY: bench-content3d bench-content3d-library
BENCH_TARGETS += bench-content3d
bench-content3d: bench-content3d-library
bench-content3d-library:
	cd standins && npx tsx ../bench/content3d/library.bench.mts
