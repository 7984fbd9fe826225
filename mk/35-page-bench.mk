# Benchmarks of the built page in Chromium (bench/page): first-screen script size, launch to the
# home screen, long runs, the code pane. They measure app/dist as it is: run `make build-app` first.
# bench-page runs them one after the other, so that no two share the machine.
.PHONY: bench-page bench-page-js bench-page-launch bench-page-runs bench-page-code
BENCH_TARGETS += bench-page
bench-page:
	@for t in bench-page-js bench-page-launch bench-page-runs bench-page-code; do \
	  $(MAKE) --no-print-directory $$t || exit 1; done

bench-page-js:
	node bench/page/first-screen-js.bench.mjs
bench-page-launch:
	node bench/page/launch.bench.mjs
bench-page-runs:
	node bench/page/run-events.bench.mjs
bench-page-code:
	node bench/page/code-editor.bench.mjs
