# Helpers shared by the component makefiles.

# Our own sources are compiled a few at a time as one file each (a unity build): each header is read
# once per group rather than once per source, which cut the compile time by two thirds.
UNITY_BUILD := -DCMAKE_UNITY_BUILD=ON
# The native builds that tests, benchmarks and `make run` use: optimised as a release is, without
# debug information, which took a fifth of their compile time (configure a folder of your own with
# RelWithDebInfo to debug).
NATIVE_BUILD_TYPE := -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" $(UNITY_BUILD)

# Configures a CMake build folder only when it is not configured yet or with other flags; after
# that ninja re-runs cmake itself whenever a CMakeLists.txt changes, so a no-op build stays a no-op.
# $(1): build folder, $(2): the configure command.
define cmake_configure
	@want='$(2)'; have=$$(cat $(1)/.configure-command 2>/dev/null); \
	if [ ! -f $(1)/build.ninja ] || [ "$$want" != "$$have" ]; then \
	  $(2) >/dev/null && echo "$$want" > $(1)/.configure-command; \
	fi
endef

# Copies a WebAssembly module's build output into the page only when the build made new files, and
# formats the copied glue, so that the page's own build sees no change otherwise.
# $(1): "source destination" pairs separated by spaces, in order.
define copy_module_files
	@copy() { [ "$$2" -nt "$$1" ] || { mkdir -p "$$(dirname "$$2")" && cp "$$1" "$$2" && echo "$$2"; }; }; \
	set -- $(1); changed=""; \
	while [ $$# -ge 2 ]; do changed="$$changed $$(copy "$$1" "$$2")"; shift 2; done; \
	formatted=$$(printf '%s\n' $$changed | grep -E '\.(js|ts)$$' | sed 's|^app/||'); \
	[ -z "$$formatted" ] || (cd app && npx prettier --log-level warn --write $$formatted)
endef
