# The updater: the real window updating itself, and the benchmarks.

# The real window updating itself runs with the other window tests (make test-window): a second
# executable of the shell's build, Quillmoor-update-test, takes the updater's feed, key and
# certificate authority from the environment; the production executable never does.
UPDATE_TEST_EXECUTABLE := $(SHELL_BUILD)/Quillmoor-update-test

# Verifying a 200 MB download, unpacking and swapping the install folder.
.PHONY: bench-updater
BENCH_TARGETS += bench-updater
bench-updater: build-shell
	cmake --build $(SHELL_BUILD) --target updater_bench
	$(SHELL_BUILD)/tests/updater/updater_bench $(SHELL_BUILD)

# "Installing…" to the relaunched window's page running, in the real window.
.PHONY: bench-updater-restart
BENCH_TARGETS += bench-updater-restart
bench-updater-restart: build-shell
	xvfb-run -a -s '-screen 0 1280x900x24' node bench/updater/restart.bench.mjs $(UPDATE_TEST_EXECUTABLE)
