# Benchmarks of the 3D content tools (bench/content3d): the asset library's answers from the agent
# stand-in over loopback; the model audition and the still USD preview opened from the Assets tab in
# Chromium against app/dist (run `make build-app` first; the large models are kept under .cache/).
.PHONY: bench-content3d bench-content3d-library bench-content3d-audition bench-content3d-usd
BENCH_TARGETS += bench-content3d
bench-content3d: bench-content3d-library bench-content3d-audition bench-content3d-usd
bench-content3d-library:
	cd standins && npx tsx ../bench/content3d/library.bench.mts
# A 50 MB GLB and its Draco form to the first frame; 20 opens and closes give back workers and heap.
bench-content3d-audition:
	node bench/content3d/audition.bench.mjs
# A 200 MB binary USD scene of 200 layers in the still preview, split by stage.
bench-content3d-usd: build-usd-native
	node bench/content3d/usd.bench.mjs
