# Bulk copy, speech baking and headset pushes at the limits' sizes (bench/motion-extras).
.PHONY: bench-motion-extras
BENCH_TARGETS += bench-motion-extras
bench-motion-extras:
	cd standins && npx tsx ../bench/motion-extras/extras.bench.ts
