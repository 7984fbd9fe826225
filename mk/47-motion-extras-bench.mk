# Bulk copy, speech baking and headset pushes at the limits' sizes (bench/motion-extras).
.PHONY: bench-motion-extras
BENCH_TARGETS += bench-motion-extras
bench-motion-extras:
	cd standins && npx tsx ../bench/motion-extras/extras.bench.ts

# A headset key reaching the desktop and bulk copy's Apply to the timeline, in Chromium on the
# built page with the stand-in agent, its headset page and the project's preview.
.PHONY: bench-motion-extras-page
BENCH_TARGETS += bench-motion-extras-page
bench-motion-extras-page:
	node bench/motion-extras/headset-page.bench.mjs
	node bench/motion-extras/bulk-page.bench.mjs
