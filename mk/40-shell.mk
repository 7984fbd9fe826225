# The native shell: shell/ (C++20, CMake).
SHELL_BUILD := build/shell
SHELL_CMAKE_FLAGS := -G Ninja $(NATIVE_BUILD_TYPE) $(if $(CI),-DQUILLMOOR_WERROR=ON)
SHELL_CMAKE_FLAGS += $(HOSTED_CMAKE_FLAGS)
.PHONY: build-shell test-shell
BUILD_TARGETS += build-shell
# The shell embeds the built page.
build-shell: build-app
	$(call cmake_configure,$(SHELL_BUILD),cmake -S shell -B $(SHELL_BUILD) $(SHELL_CMAKE_FLAGS))
	cmake --build $(SHELL_BUILD) -j$$(nproc)

ifneq ($(wildcard shell/tests/*/CMakeLists.txt),)
TEST_TARGETS += test-shell
test-shell: build-shell
	ctest --test-dir $(SHELL_BUILD) --output-on-failure -j$$(nproc) -LE 'window|keyring'
endif

# The build with nothing changed: the whole tree and the shell's part.
.PHONY: bench-shell-build
BENCH_TARGETS += bench-shell-build
bench-shell-build:
	bench/shell-build/noop_build.sh

# Time from the exit's tree kill to the whole agent tree (21 processes) gone.
.PHONY: bench-shell-tree-kill
BENCH_TARGETS += bench-shell-tree-kill
bench-shell-tree-kill: build-shell
	cmake --build $(SHELL_BUILD) --target shell_tree_kill_bench
	$(SHELL_BUILD)/tests/core/shell_tree_kill_bench

# A second launch handing its link to the running instance, median over 20 tries.
.PHONY: bench-deeplink
BENCH_TARGETS += bench-deeplink
bench-deeplink:
	cmake --build $(SHELL_BUILD) --target deeplink_instance
	node bench/deeplink/second_launch.bench.mjs $(SHELL_BUILD)/tests/deeplink/deeplink_instance
