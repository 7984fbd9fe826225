# The USD module: usd/ (C++20; natively with g++ for tests, with Emscripten for the page).
USD_BUILD := build/usd
USD_WASM_BUILD := build/usd-wasm
USD_FUZZ_BUILD := build/usd-fuzz
USD_WASM_OUT := app/src/content3d/usd
USD_CMAKE_FLAGS := -G Ninja $(if $(CI),-DQUILLMOOR_WERROR=ON)
# Seconds per fuzzer: a short smoke run in make test, a longer campaign in make fuzz.
USD_FUZZ_TIME ?= 10
USD_FUZZ_CAMPAIGN_TIME ?= 300

.PHONY: build-usd build-usd-native build-usd-wasm test-usd test-usd-fuzz fuzz-usd usd-fixtures
BUILD_TARGETS += build-usd
build-usd: build-usd-native build-usd-wasm

build-usd-native:
	$(call cmake_configure,$(USD_BUILD),cmake -S usd -B $(USD_BUILD) $(USD_CMAKE_FLAGS) $(NATIVE_BUILD_TYPE))
	cmake --build $(USD_BUILD) -j$$(nproc)

# Emscripten's own tools need Debian's Node modules.
build-usd-wasm: export NODE_PATH := /usr/share/nodejs
build-usd-wasm:
	$(call cmake_configure,$(USD_WASM_BUILD),emcmake cmake -S usd -B $(USD_WASM_BUILD) $(USD_CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release $(UNITY_BUILD))
	cmake --build $(USD_WASM_BUILD) -j$$(nproc)
	$(call copy_module_files,\
	  $(USD_WASM_BUILD)/usd_wasm.wasm $(USD_WASM_OUT)/usd_wasm.wasm \
	  $(USD_WASM_BUILD)/usd_wasm.js $(USD_WASM_OUT)/usd.wasm.js \
	  usd/src/binding/usd_wasm.d.ts $(USD_WASM_OUT)/usd.wasm.d.ts)

TEST_TARGETS += test-usd test-usd-fuzz
test-usd: build-usd
	ctest --test-dir $(USD_BUILD) --output-on-failure -j4
	USD_WASM_DIR=$(CURDIR)/$(USD_WASM_BUILD) USD_NATIVE_DIR=$(CURDIR)/$(USD_BUILD) node --test usd/tests/node/

# libFuzzer targets with ASan and UBSan (clang), each run briefly; the test fixtures are the seeds
# (usd/tests/fixtures/seeds holds the shapes made for fuzzing alone).
USD_FUZZERS := usd_fuzz_text usd_fuzz_crate usd_fuzz_package usd_fuzz_scene usd_fuzz_gltf \
  usd_fuzz_layer_text
FUZZ_TARGETS += fuzz-usd
fuzz-usd: USD_FUZZ_TIME = $(USD_FUZZ_CAMPAIGN_TIME)
fuzz-usd test-usd-fuzz:
	$(call cmake_configure,$(USD_FUZZ_BUILD),CC=clang CXX=clang++ cmake -S usd -B $(USD_FUZZ_BUILD) -G Ninja -DUSD_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo $(UNITY_BUILD))
	cmake --build $(USD_FUZZ_BUILD) -j4
	@for f in $(USD_FUZZERS); do \
	  corpus=$(USD_FUZZ_BUILD)/corpus/$$f; mkdir -p $$corpus; \
	  echo "$$f: $(USD_FUZZ_TIME) s"; \
	  $(USD_FUZZ_BUILD)/$$f -max_total_time=$(USD_FUZZ_TIME) -timeout=10 -rss_limit_mb=2048 \
	    -print_final_stats=0 $$corpus usd/tests/fixtures 2>$(USD_FUZZ_BUILD)/$$f.log \
	    || { tail -n 60 $(USD_FUZZ_BUILD)/$$f.log; exit 1; }; \
	done

# Regenerates the committed binary and packaged fixtures from their text forms.
USD_FIX := usd/tests/fixtures
usd-fixtures: build-usd-native
	$(USD_BUILD)/usd-fixtures crate $(USD_FIX)/scene/scene.usda $(USD_FIX)/scene/scene.usdc
	cd $(USD_FIX)/scene && ../../../../$(USD_BUILD)/usd-fixtures zip scene.usdz scene.usdc=scene.usdc \
	  layers/lights.usda=layers/lights.usda layers/extra.usda=layers/extra.usda \
	  assets/tri.usda=assets/tri.usda assets/blue.usda=assets/tri.usda textures/albedo.png=../nested/wood.png
	$(USD_BUILD)/usd-fixtures crate $(USD_FIX)/edits/edits.usda $(USD_FIX)/edits/edits.usdc
	$(USD_BUILD)/usd-fixtures crate $(USD_FIX)/nested/inner.usda $(USD_FIX)/nested/inner.usdc
	cd $(USD_FIX)/nested && ../../../../$(USD_BUILD)/usd-fixtures zip inner.usdz inner.usdc=inner.usdc \
	  parts/part.usda=parts/part.usda textures/wood.png=wood.png
	cd $(USD_FIX)/nested && ../../../../$(USD_BUILD)/usd-fixtures zip outer.usdz root.usda=root.usda inner.usdz=inner.usdz
	rm $(USD_FIX)/nested/inner.usdz $(USD_FIX)/nested/inner.usdc
	# Fuzzing seeds of the shapes that once exhausted the stack or took quadratic time.
	$(USD_BUILD)/usd-fixtures shape deep-dictionary 1025 $(USD_FIX)/seeds/deep-dictionary.usdc
	$(USD_BUILD)/usd-fixtures shape attributes 1000 $(USD_FIX)/seeds/wide-prim.usda
	# Each scene's binary form, and a package of it with the scene's other files.
	@for dir in $(USD_FIX)/scenes/*/; do \
	  [ -f $$dir/scene.usda ] || continue; \
	  $(USD_BUILD)/usd-fixtures crate $$dir/scene.usda $$dir/scene.usdc || exit 1; \
	  others=$$(cd $$dir && find . -type f ! -name 'scene.*' ! -name '*.json' ! -name 'openusd.*' \
	    | sed 's|^\./||' | LC_ALL=C sort | sed 's|.*|&=&|'); \
	  (cd $$dir && $(CURDIR)/$(USD_BUILD)/usd-fixtures zip scene.usdz scene.usdc=scene.usdc $$others) || exit 1; \
	done

# Regenerates usd/tests/fixtures/openusd/ with OpenUSD's own WebAssembly build (a test tool in
# usd/tools/openusd, installed here only): OpenUSD writes our text fixtures as binary layers and
# reads our binary fixtures back into text, and flattens each test scene (scenes/*/openusd.usda).
# Build and test never run it.
.PHONY: usd-openusd-fixtures
usd-openusd-fixtures:
	cd usd/tools/openusd && npm ci --no-audit --no-fund
	node usd/tools/openusd/make-fixtures.mjs $(USD_FIX)

# Reading speed of the module (WebAssembly and native) on a generated mesh layer.
.PHONY: bench-usd
BENCH_TARGETS += bench-usd
bench-usd: build-usd
	node bench/usd/usd.bench.mjs
