# The updater's benchmarks: verifying a 200 MB download, unpacking and swapping the install folder.
.PHONY: bench-updater
BENCH_TARGETS += bench-updater
bench-updater: build-shell
	cmake --build $(SHELL_BUILD) --target updater_bench
	$(SHELL_BUILD)/tests/updater/updater_bench $(SHELL_BUILD)
