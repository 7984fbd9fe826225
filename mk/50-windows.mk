# Win32 sources of the shell: compiled (not linked) with the mingw-w64 cross-compiler, and the
# executable's resource scripts checked with windres.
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

$(WINDOWS_HEADERS)/.linked:
	@mkdir -p $(WINDOWS_HEADERS)
	@set -e; for library in $(WINDOWS_HEADER_LIBRARIES); do \
	  test -d /usr/include/$$library || { echo "missing /usr/include/$$library"; exit 1; }; \
	  ln -sfn /usr/include/$$library $(WINDOWS_HEADERS)/$$library; \
	done
	@touch $@

.PHONY: test-windows-build
TEST_TARGETS += test-windows-build
test-windows-build: $(WINDOWS_HEADERS)/.linked
	@mkdir -p $(WINDOWS_BUILD)
	@set -e; for source in $(wildcard shell/src/platform/windows/*.cpp); do \
	  echo "compiling $$source"; \
	  $(WINDOWS_CXX) $(WINDOWS_CXXFLAGS) -c $$source -o $(WINDOWS_BUILD)/$$(basename $$source .cpp).o; \
	done
	@set -e; for script in $(wildcard shell/manifest/*.rc); do \
	  echo "compiling $$script"; \
	  $(WINDOWS_WINDRES) --include-dir shell/manifest --include-dir shell $$script \
	    -O coff -o $(WINDOWS_BUILD)/$$(basename $$script .rc).res; \
	done
