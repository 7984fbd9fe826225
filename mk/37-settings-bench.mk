# Benchmarks of the settings (bench/settings): the model picker's filter and sort per key press, the
# accounts load and a run's settings members through a 2 ms vault bridge, and in Chromium the
# picker's opening and key presses and a section change. The browser part needs `make build-app`.
.PHONY: bench-settings bench-settings-picker bench-settings-accounts bench-settings-browser
BENCH_TARGETS += bench-settings
bench-settings:
	@for t in bench-settings-picker bench-settings-accounts bench-settings-browser; do \
	  $(MAKE) --no-print-directory $$t || exit 1; done

SETTINGS_BENCH_BUNDLE = app/node_modules/.bin/rolldown --platform node --format esm --log-level silent

bench-settings-picker:
	mkdir -p build/bench
	$(SETTINGS_BENCH_BUNDLE) bench/settings/picker.bench.ts --file build/bench/settings-picker.bench.mjs
	node build/bench/settings-picker.bench.mjs
bench-settings-accounts:
	mkdir -p build/bench
	$(SETTINGS_BENCH_BUNDLE) bench/settings/accounts.bench.ts --file build/bench/settings-accounts.bench.mjs
	node build/bench/settings-accounts.bench.mjs
bench-settings-browser:
	node bench/settings/picker-browser.bench.mjs
