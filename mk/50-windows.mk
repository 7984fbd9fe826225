# Win32 sources of the shell: compiled (not linked) with the mingw-w64 cross-compiler, and the
# executable's resource scripts checked with windres. Each object is a real file with its header
# dependencies, so an unchanged tree compiles nothing.
WINDOWS_CXX := x86_64-w64-mingw32-g++-posix
WINDOWS_WINDRES := x86_64-w64-mingw32-windres
WINDOWS_BUILD := build/windows
# Header-only libraries of the framework, from Debian's -dev packages: only their own folders, so
# that no Linux system header reaches the cross-compiler.
WINDOWS_HEADERS := $(WINDOWS_BUILD)/include
WINDOWS_HEADER_LIBRARIES := nlohmann fmt spdlog
WINDOWS_CXXFLAGS := -std=c++20 -Wall -Wextra -Wpedantic -Werror \
  -DUNICODE -D_UNICODE -DNOMINMAX -D_WIN32_WINNT=0x0A00 -DFMT_HEADER_ONLY -Ishell/src -Ishell \
  -isystem $(WINDOWS_HEADERS)
WINDOWS_SOURCES := $(wildcard shell/src/platform/windows/*.cpp)
# One object of them all, from a source that includes each: the header-only libraries are read once.
WINDOWS_OBJECTS := $(WINDOWS_BUILD)/platform.o
WINDOWS_SCRIPTS := $(wildcard shell/manifest/*.rc)
WINDOWS_RESOURCES := $(WINDOWS_SCRIPTS:shell/manifest/%.rc=$(WINDOWS_BUILD)/%.res)

$(WINDOWS_HEADERS)/.linked:
	@mkdir -p $(WINDOWS_HEADERS)
	@set -e; for library in $(WINDOWS_HEADER_LIBRARIES); do \
	  test -d /usr/include/$$library || { echo "missing /usr/include/$$library"; exit 1; }; \
	  ln -sfn /usr/include/$$library $(WINDOWS_HEADERS)/$$library; \
	done
	@touch $@

# Written again only when the list of sources changed.
$(WINDOWS_BUILD)/platform.cpp: FORCE
	@mkdir -p $(dir $@)
	@printf '#include "%s"\n' $(abspath $(WINDOWS_SOURCES)) > $@.new
	@if cmp -s $@.new $@; then rm $@.new; else mv $@.new $@; fi
$(WINDOWS_BUILD)/platform.o: $(WINDOWS_BUILD)/platform.cpp $(WINDOWS_HEADERS)/.linked
	@echo "compiling $(WINDOWS_SOURCES)"
	@$(WINDOWS_CXX) $(WINDOWS_CXXFLAGS) -Wa,-mbig-obj -MMD -MP -c $< -o $@
.PHONY: FORCE
FORCE:

# The script names the icon and the manifest; windres lists what it read.
$(WINDOWS_BUILD)/%.res: shell/manifest/%.rc shell/manifest/quillmoor.exe.manifest shell/icons/icon.ico
	@mkdir -p $(dir $@)
	@echo "compiling $<"
	@$(WINDOWS_WINDRES) --include-dir shell/manifest --include-dir shell $< -O coff -o $@

-include $(WINDOWS_OBJECTS:.o=.d)

.PHONY: test-windows-build build-windows-objects
build-windows-objects: $(WINDOWS_OBJECTS) $(WINDOWS_RESOURCES)
TEST_TARGETS += test-windows-build
# A job for every core: the suite's own make runs one at a time.
test-windows-build:
	@$(MAKE) --no-print-directory -j$$(nproc) build-windows-objects
