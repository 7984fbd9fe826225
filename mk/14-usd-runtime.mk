# The USD runtime the agent keeps beside it (usd/tools/runtime, built with the native USD module),
# copied into the shell's resource folder where the agent finds it (QUILLMOOR_USD_RUNTIME_DIR).
USD_RUNTIME_BIN := build/usd/tools/runtime/usd-runtime
USD_RUNTIME_RESOURCE := build/shell/resources/usd-runtime

.PHONY: build-usd-runtime test-usd-runtime
BUILD_TARGETS += build-usd-runtime
build-usd-runtime: build-usd-native
	@mkdir -p $(USD_RUNTIME_RESOURCE)
	@cmp -s $(USD_RUNTIME_BIN) $(USD_RUNTIME_RESOURCE)/usd-runtime || cp $(USD_RUNTIME_BIN) $(USD_RUNTIME_RESOURCE)/

TEST_TARGETS += test-usd-runtime
test-usd-runtime: build-usd-native
	USD_RUNTIME_DIR=$(CURDIR)/build/usd/tools/runtime node --test usd/tests/runtime/
