# The asset-viewer module: viewer/ (C++20; natively with g++ for tests, with Emscripten for the
# page, which imports the copies in app/src/content3d/viewer).
VIEWER_BUILD := build/viewer
VIEWER_WASM_BUILD := build/viewer-wasm
VIEWER_FUZZ_BUILD := build/viewer-fuzz
VIEWER_WASM_OUT := app/src/content3d/viewer
VIEWER_CMAKE_FLAGS := -G Ninja $(if $(CI),-DQUILLMOOR_WERROR=ON)
# Seconds per fuzzer: a short smoke run in make test, a longer campaign in make fuzz.
VIEWER_FUZZ_TIME ?= 5
VIEWER_FUZZ_CAMPAIGN_TIME ?= 300

.PHONY: build-viewer build-viewer-native build-viewer-wasm test-viewer test-viewer-fuzz fuzz-viewer
BUILD_TARGETS += build-viewer
build-viewer: build-viewer-native build-viewer-wasm
# The page's build imports the viewer module, which build-viewer-wasm copies into app/src.
build-app: build-viewer-wasm

build-viewer-native:
	$(call cmake_configure,$(VIEWER_BUILD),cmake -S viewer -B $(VIEWER_BUILD) $(VIEWER_CMAKE_FLAGS) $(NATIVE_BUILD_TYPE))
	cmake --build $(VIEWER_BUILD) -j$$(nproc)

# Emscripten's own tools need Debian's Node modules.
build-viewer-wasm: export NODE_PATH := /usr/share/nodejs
build-viewer-wasm:
	$(call cmake_configure,$(VIEWER_WASM_BUILD),emcmake cmake -S viewer -B $(VIEWER_WASM_BUILD) $(VIEWER_CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release $(UNITY_BUILD))
	cmake --build $(VIEWER_WASM_BUILD) -j$$(nproc)
	$(call copy_module_files,\
	  $(VIEWER_WASM_BUILD)/quillmoor_asset_viewer.wasm $(VIEWER_WASM_OUT)/quillmoor_asset_viewer.wasm \
	  $(VIEWER_WASM_BUILD)/quillmoor_asset_viewer.js $(VIEWER_WASM_OUT)/asset_viewer.wasm.js \
	  viewer/src/binding/asset_viewer.d.ts $(VIEWER_WASM_OUT)/asset_viewer.wasm.d.ts)

TEST_TARGETS += test-viewer test-viewer-fuzz
test-viewer: build-viewer
	ctest --test-dir $(VIEWER_BUILD) --output-on-failure -j4
	VIEWER_WASM_DIR=$(CURDIR)/$(VIEWER_WASM_BUILD) node --expose-gc --test viewer/tests/node/

# libFuzzer targets with ASan and UBSan (clang), one per reader, each run briefly from seeds that
# the test builders write.
VIEWER_FUZZERS := stl pcd obj gltf threemf image
FUZZ_TARGETS += fuzz-viewer
fuzz-viewer: VIEWER_FUZZ_TIME = $(VIEWER_FUZZ_CAMPAIGN_TIME)
fuzz-viewer test-viewer-fuzz:
	CC=clang CXX=clang++ cmake -S viewer -B $(VIEWER_FUZZ_BUILD) -G Ninja -DVIEWER_FUZZ=ON \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo $(UNITY_BUILD) >/dev/null
	cmake --build $(VIEWER_FUZZ_BUILD) -j4
	$(VIEWER_FUZZ_BUILD)/viewer-seeds $(VIEWER_FUZZ_BUILD)/seeds
	@for f in $(VIEWER_FUZZERS); do \
	  corpus=$(VIEWER_FUZZ_BUILD)/corpus/$$f; mkdir -p $$corpus; \
	  echo "viewer_fuzz_$$f: $(VIEWER_FUZZ_TIME) s"; \
	  $(VIEWER_FUZZ_BUILD)/viewer_fuzz_$$f -max_total_time=$(VIEWER_FUZZ_TIME) -timeout=10 \
	    -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix=$(VIEWER_FUZZ_BUILD)/ \
	    $$corpus $(VIEWER_FUZZ_BUILD)/seeds/$$f \
	    2>$(VIEWER_FUZZ_BUILD)/$$f.log || { tail -n 60 $(VIEWER_FUZZ_BUILD)/$$f.log; exit 1; }; \
	done
