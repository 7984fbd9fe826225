# The updater: the real window updating itself, and the benchmarks.

# A test build of the shell whose updater takes its feed, key and certificate authority from the
# environment; production builds never do.
UPDATE_TEST_BUILD := build/shell-update
.PHONY: build-shell-update-test test-window-update
build-shell-update-test: build-app
	$(call cmake_configure,$(UPDATE_TEST_BUILD),cmake -S shell -B $(UPDATE_TEST_BUILD) $(SHELL_CMAKE_FLAGS) -DQUILLMOOR_UPDATER_TEST_ENVIRONMENT=ON)
	cmake --build $(UPDATE_TEST_BUILD) -j4 --target Quillmoor

TEST_TARGETS += test-window-update
test-window-update: build-shell-update-test
	xvfb-run -a -s '-screen 0 1280x900x24' ctest --test-dir $(UPDATE_TEST_BUILD) -R update_window --output-on-failure

# Verifying a 200 MB download, unpacking and swapping the install folder.
.PHONY: bench-updater
BENCH_TARGETS += bench-updater
bench-updater: build-shell
	cmake --build $(SHELL_BUILD) --target updater_bench
	$(SHELL_BUILD)/tests/updater/updater_bench $(SHELL_BUILD)

# "Installing…" to the relaunched window's page running, in the real window.
.PHONY: bench-updater-restart
BENCH_TARGETS += bench-updater-restart
bench-updater-restart: build-shell-update-test
	xvfb-run -a -s '-screen 0 1280x900x24' node bench/updater/restart.bench.mjs $(UPDATE_TEST_BUILD)/Quillmoor
