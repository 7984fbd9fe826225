# The Win32 facilities run, not only compile: GoogleTest built for mingw-w64 from Debian's
# googletest source, the tests and their helper programs cross-compiled, and the whole run under
# Debian's wine64 in a throwaway prefix on a virtual display.
WINE_BUILD := build/windows-wine
WINE_GTEST := /usr/src/googletest/googletest
WINE_CXXFLAGS := $(WINDOWS_CXXFLAGS) -O1 -MMD -MP -isystem $(WINE_GTEST)/include
WINE_FRAMEWORK := app asset_protocol bridge channel child_process dialog event_bus facilities ipc \
  line_splitter log opener paths random resources scope text url window
WINE_SOURCES := $(WINE_FRAMEWORK:%=shell/src/framework/%.cpp) \
  $(addprefix shell/src/vault/,credential_store.cpp format.cpp keychain_store.cpp \
    memory_credential_store.cpp operation_queue.cpp operation_waiter.blocking.cpp vault.cpp) \
  $(wildcard shell/src/platform/windows/*.cpp) shell/tests/windows/support.cpp
WINE_TESTS := $(addprefix shell/tests/windows/,app_test.cpp opener_test.cpp process_test.cpp \
    single_instance_test.cpp vault_test.cpp) \
  $(addprefix shell/tests/vault/,format_test.cpp keychain_store_test.cpp vault_test.cpp)
# The shell itself: the headless window backend with the Win32 facilities, linked with the
# executable's resources. The agent beside it is the test agent.
WINE_APP_SOURCES := shell/src/platform/headless/headless.cpp \
  $(addprefix shell/src/lib/,commands.cpp deep_links.cpp desktop_context.cpp run.cpp sidecar.cpp) \
  shell/src/exit_guard/exit_guard.cpp
WINE_PROGRAMS := $(addprefix $(WINE_BUILD)/,windows_tests.exe quillmoor-agent.exe \
  instance_helper.exe vault_reader.exe link_recorder.exe Quillmoor.exe)

# Sources compiled in groups, each group as one source that includes its files: the header-only
# libraries are read once per group rather than once per file.
WINE_GROUP_framework := $(filter shell/src/framework/%,$(WINE_SOURCES))
WINE_GROUP_vault := $(filter shell/src/vault/%,$(WINE_SOURCES))
# The platform's entry point starts the headless runtime: it stays a file of its own, which only the
# shell's programs take from the library.
WINE_PLATFORM_ENTRY := shell/src/platform/windows/win32.platform.cpp
WINE_GROUP_win32 := $(filter-out $(WINE_PLATFORM_ENTRY),$(filter shell/src/platform/windows/%,$(WINE_SOURCES)))
WINE_GROUP_tests := $(WINE_TESTS) $(filter shell/tests/%,$(WINE_SOURCES))
WINE_GROUP_app := $(WINE_APP_SOURCES)
WINE_GROUP_page = $(WINE_MANIFEST_SOURCES)
WINE_GROUPS := framework vault win32 tests app page
WINE_GROUP = $(WINE_BUILD)/groups/$(1).o
WINE_OBJECT = $(WINE_BUILD)/obj/$(basename $(1)).o

# The page, embedded as on Linux: the manifest's sources with the asset table that embed_assets
# (built for this machine) makes from app/dist, and Brotli's decoder compiled for Windows from
# Debian's source package (listed in scripts/debian-sources.txt, fetched by scripts/install-deps).
WINE_MANIFEST := $(WINE_BUILD)/manifest
WINE_MANIFEST_SOURCES := $(addprefix shell/manifest/src/,asset_table.cpp capabilities.cpp \
  config.cpp context.cpp perfect_hash.cpp permissions.cpp)
WINE_MANIFEST_READERS := $(call WINE_GROUP,page) $(call WINE_GROUP,app)
WINE_GENERATED := asset_table window_icon
BROTLI_SOURCE := $(shell grep -x 'brotli=.*' scripts/debian-sources.txt)
BROTLI_C := .cache/debian-src/$(BROTLI_SOURCE)/tree/c
BROTLI_DECODER := $(addprefix common/,constants context dictionary platform transform) \
  $(addprefix dec/,bit_reader decode huffman state)
WINE_EMBED_ASSETS := $(WINE_BUILD)/host/embed_assets
WINE_EMBED_SOURCES := shell/manifest/tools/embed_assets.cpp shell/manifest/src/perfect_hash.cpp \
  shell/manifest/perfect_hash.hpp

# A group's source is written again only when its list of files changed.
$(WINE_GROUPS:%=$(WINE_BUILD)/groups/%.cpp): $(WINE_BUILD)/groups/%.cpp: FORCE
	@mkdir -p $(dir $@)
	@printf '#include "%s"\n' $(abspath $(WINE_GROUP_$*)) > $@.new
	@if cmp -s $@.new $@; then rm $@.new; else mv $@.new $@; fi
# Joined, the tests' fixtures of one file's anonymous namespace are seen from another's.
$(WINE_GROUPS:%=$(WINE_BUILD)/groups/%.o): $(WINE_BUILD)/groups/%.o: $(WINE_BUILD)/groups/%.cpp \
  $(WINDOWS_HEADERS)/.linked
	$(WINDOWS_CXX) $(WINE_CXXFLAGS) -Wno-subobject-linkage -c $< -o $@

$(WINE_BUILD)/obj/%.o: %.cpp $(WINDOWS_HEADERS)/.linked
	@mkdir -p $(dir $@)
	$(WINDOWS_CXX) $(WINE_CXXFLAGS) -c $< -o $@

$(WINE_BUILD)/gtest/libgtest.a:
	@mkdir -p $(dir $@)
	$(WINDOWS_CXX) -std=c++20 -O1 -isystem $(WINE_GTEST)/include -I$(WINE_GTEST) \
	  -c $(WINE_GTEST)/src/gtest-all.cc -o $(dir $@)gtest-all.o
	$(WINDOWS_CXX) -std=c++20 -O1 -isystem $(WINE_GTEST)/include \
	  -c $(WINE_GTEST)/src/gtest_main.cc -o $(dir $@)gtest_main.o
	x86_64-w64-mingw32-ar rcs $@ $(dir $@)gtest-all.o $(dir $@)gtest_main.o

$(WINE_BUILD)/libwin32.a: $(foreach g,framework vault win32,$(call WINE_GROUP,$(g))) \
  $(call WINE_OBJECT,$(WINE_PLATFORM_ENTRY))
	@rm -f $@
	x86_64-w64-mingw32-ar rcs $@ $^

$(WINE_MANIFEST_READERS): $(WINE_MANIFEST)/include/settings.hpp $(BROTLI_C)/include/brotli/decode.h
$(WINE_MANIFEST_READERS): WINE_CXXFLAGS += -Ishell/manifest -I$(WINE_MANIFEST)/include \
  -isystem $(BROTLI_C)/include
$(WINE_MANIFEST)/include/settings.hpp: shell/manifest/settings.hpp.in shell/manifest/settings.cmake
	cmake $(HOSTED_CMAKE_FLAGS) -DOUTPUT=$@ -P shell/manifest/tools/configure_settings.cmake
	@touch $@

# The source package is fetched when missing; its files then stand as they are.
$(addprefix $(BROTLI_C)/,include/brotli/decode.h $(BROTLI_DECODER:=.c)): \
  .cache/debian-src/$(BROTLI_SOURCE)/.done ;
.cache/debian-src/$(BROTLI_SOURCE)/.done:
	scripts/install-deps
$(WINE_BUILD)/brotli/%.o: $(BROTLI_C)/%.c
	@mkdir -p $(dir $@)
	x86_64-w64-mingw32-gcc-posix -O2 -I$(BROTLI_C)/include -c $< -o $@

$(WINE_EMBED_ASSETS): $(WINE_EMBED_SOURCES)
	@mkdir -p $(dir $@)
	g++ -std=c++20 -O2 -Ishell/manifest $(filter %.cpp,$^) \
	  $$(pkg-config --cflags --libs libbrotlienc libsodium) -o $@
# The digest is rewritten only when the page's files change: only then is the page embedded again.
$(WINE_MANIFEST)/page.digest: $(WINE_EMBED_ASSETS) app/dist/index.html \
  $(shell find app/dist -type f 2>/dev/null)
	@mkdir -p $(dir $@)
	$(WINE_EMBED_ASSETS) --digest app/dist $@
# The Linux shell's build embeds the same files with the same tool: its table is taken when it was
# made from these files (the same digest) after the tool last changed, which spares compressing
# them again (a quarter of a minute).
WINE_LINUX_ASSETS := $(SHELL_BUILD)/manifest
$(WINE_MANIFEST)/asset_table.generated.cpp: $(WINE_MANIFEST)/page.digest $(WINE_EMBED_ASSETS)
	@linux=$(WINE_LINUX_ASSETS)/asset_table.generated.cpp; \
	if [ -f $$linux ] && cmp -s $< $(WINE_LINUX_ASSETS)/frontend.digest && \
	  [ -z "$$(find $(WINE_EMBED_SOURCES) -newer $$linux)" ]; then \
	  echo "cp $$linux $@" && cp $$linux $@; \
	else \
	  echo "$(WINE_EMBED_ASSETS) app/dist $@" && $(WINE_EMBED_ASSETS) app/dist $@; \
	fi
$(WINE_MANIFEST)/window_icon.generated.cpp: shell/icons/32x32.png \
  shell/manifest/tools/embed_icon.cmake
	@mkdir -p $(dir $@)
	convert $< -depth 8 rgba:$(WINE_MANIFEST)/window_icon.rgba
	cmake -DINPUT=$(WINE_MANIFEST)/window_icon.rgba -DOUTPUT=$@ -DSIZE=32 \
	  -P shell/manifest/tools/embed_icon.cmake
	@touch $@
$(WINE_BUILD)/obj/manifest/%.o: $(WINE_MANIFEST)/%.cpp $(WINDOWS_HEADERS)/.linked
	@mkdir -p $(dir $@)
	$(WINDOWS_CXX) $(WINE_CXXFLAGS) -Ishell/manifest -c $< -o $@
# The test compares what the executable serves with the page's own file.
$(WINE_BUILD)/page/index.html: app/dist/index.html
	@mkdir -p $(dir $@)
	cp $< $@

$(WINE_BUILD)/libpage.a: $(call WINE_GROUP,page) \
  $(WINE_GENERATED:%=$(WINE_BUILD)/obj/manifest/%.generated.o) \
  $(BROTLI_DECODER:%=$(WINE_BUILD)/brotli/%.o)
	@rm -f $@
	x86_64-w64-mingw32-ar rcs $@ $^

$(WINE_BUILD)/windows_tests.exe: $(call WINE_GROUP,tests) $(call WINE_GROUP,app) \
  $(WINE_BUILD)/libpage.a $(WINE_BUILD)/libwin32.a $(WINE_BUILD)/gtest/libgtest.a
	$(WINDOWS_CXX) $(filter %.o %.a,$^) -static -lbcrypt -lole32 -o $@
$(WINE_BUILD)/quillmoor-agent.exe: $(call WINE_OBJECT,shell/tests/windows/agent_fixture.cpp)
	$(WINDOWS_CXX) $^ -static -lws2_32 -o $@
$(WINE_BUILD)/Quillmoor.exe: $(call WINE_OBJECT,shell/src/main.cpp) $(call WINE_GROUP,app) \
  $(WINE_BUILD)/libpage.a $(WINE_BUILD)/libwin32.a $(WINDOWS_BUILD)/quillmoor.res
	$(WINDOWS_CXX) $(filter %.o %.a %.res,$^) -static -mwindows -lbcrypt -lole32 -o $@
# The resource folder beside it, with the agent's three folders (empty here).
WINE_RESOURCES := $(addprefix $(WINE_BUILD)/resources/,templates spatial-video usd-runtime)
$(WINE_RESOURCES):
	@mkdir -p $@
$(WINE_BUILD)/%.exe: $(WINE_BUILD)/obj/shell/tests/windows/%.o $(WINE_BUILD)/libwin32.a
	$(WINDOWS_CXX) $^ -static -lbcrypt -lole32 -o $@

-include $(shell find $(WINE_BUILD)/obj $(WINE_BUILD)/groups -name '*.d' 2>/dev/null)
# The helpers' objects are made by the pattern rule: kept, so that a second build relinks nothing.
.SECONDARY: $(foreach p,$(WINE_PROGRAMS),$(WINE_BUILD)/obj/shell/tests/windows/$(basename $(notdir $(p))).o)

.PHONY: build-windows-wine test-windows-wine
build-windows-wine: $(WINE_PROGRAMS) $(WINE_RESOURCES) $(WINE_BUILD)/page/index.html

TEST_TARGETS += test-windows-wine
# The programs are built with a job for every core: the suite's own make runs one at a time.
test-windows-wine:
	@$(MAKE) --no-print-directory -j$$(nproc) build-windows-wine
	shell/tests/windows/run-under-wine.sh $(WINE_BUILD)/windows_tests.exe
