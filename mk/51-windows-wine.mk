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
WINE_TESTS := $(addprefix shell/tests/windows/,app_test.cpp process_test.cpp \
    single_instance_test.cpp vault_test.cpp) \
  $(addprefix shell/tests/vault/,format_test.cpp keychain_store_test.cpp vault_test.cpp)
# The shell itself: the headless window backend with the Win32 facilities, linked with the
# executable's resources. The agent beside it is the test agent.
WINE_APP_SOURCES := shell/src/platform/headless/headless.cpp \
  $(addprefix shell/src/lib/,commands.cpp deep_links.cpp desktop_context.windows.cpp run.cpp \
    sidecar.cpp) \
  shell/src/exit_guard/exit_guard.cpp
WINE_PROGRAMS := $(addprefix $(WINE_BUILD)/,windows_tests.exe quillmoor-agent.exe \
  instance_helper.exe vault_reader.exe Quillmoor.exe)

# Sources compiled in groups, each group as one source that includes its files: the header-only
# libraries are read once per group rather than once per file.
WINE_GROUP_framework := $(filter shell/src/framework/%,$(WINE_SOURCES))
WINE_GROUP_vault := $(filter shell/src/vault/%,$(WINE_SOURCES))
WINE_GROUP_win32 := $(filter shell/src/platform/windows/%,$(WINE_SOURCES))
WINE_GROUP_tests := $(WINE_TESTS) $(filter shell/tests/%,$(WINE_SOURCES))
WINE_GROUP_app := $(WINE_APP_SOURCES)
WINE_GROUPS := framework vault win32 tests app
WINE_GROUP = $(WINE_BUILD)/groups/$(1).o
WINE_OBJECT = $(WINE_BUILD)/obj/$(basename $(1)).o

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

$(WINE_BUILD)/libwin32.a: $(foreach g,framework vault win32,$(call WINE_GROUP,$(g)))
	@rm -f $@
	x86_64-w64-mingw32-ar rcs $@ $^

$(WINE_BUILD)/windows_tests.exe: $(call WINE_GROUP,tests) $(call WINE_GROUP,app) \
  $(WINE_BUILD)/libwin32.a $(WINE_BUILD)/gtest/libgtest.a
	$(WINDOWS_CXX) $(filter %.o %.a,$^) -static -lbcrypt -o $@
$(WINE_BUILD)/quillmoor-agent.exe: $(call WINE_OBJECT,shell/tests/windows/agent_fixture.cpp)
	$(WINDOWS_CXX) $^ -static -lws2_32 -o $@
$(WINE_BUILD)/Quillmoor.exe: $(call WINE_OBJECT,shell/src/main.cpp) $(call WINE_GROUP,app) \
  $(WINE_BUILD)/libwin32.a $(WINDOWS_BUILD)/quillmoor.res
	$(WINDOWS_CXX) $(filter %.o %.a %.res,$^) -static -mwindows -lbcrypt -o $@
# The resource folder beside it, with the agent's three folders (empty here).
WINE_RESOURCES := $(addprefix $(WINE_BUILD)/resources/,templates spatial-video usd-runtime)
$(WINE_RESOURCES):
	@mkdir -p $@
# The platform's group holds the whole Win32 side, which starts the headless runtime: the helper
# programs link the shell's group with it.
$(WINE_BUILD)/%.exe: $(WINE_BUILD)/obj/shell/tests/windows/%.o $(call WINE_GROUP,app) \
  $(WINE_BUILD)/libwin32.a
	$(WINDOWS_CXX) $^ -static -lbcrypt -o $@

-include $(shell find $(WINE_BUILD)/obj $(WINE_BUILD)/groups -name '*.d' 2>/dev/null)
# The helpers' objects are made by the pattern rule: kept, so that a second build relinks nothing.
.SECONDARY: $(foreach p,$(WINE_PROGRAMS),$(WINE_BUILD)/obj/shell/tests/windows/$(basename $(notdir $(p))).o)

.PHONY: build-windows-wine test-windows-wine
build-windows-wine: $(WINE_PROGRAMS) $(WINE_RESOURCES)

TEST_TARGETS += test-windows-wine
# The programs are built with a job for every core: the suite's own make runs one at a time.
test-windows-wine:
	@$(MAKE) --no-print-directory -j$$(nproc) build-windows-wine
	shell/tests/windows/run-under-wine.sh $(WINE_BUILD)/windows_tests.exe
