# Win32 sources of the shell: compiled (not linked) with the mingw-w64 cross-compiler, and the
# executable's resource scripts checked with windres.
WINDOWS_CXX := x86_64-w64-mingw32-g++-posix
WINDOWS_WINDRES := x86_64-w64-mingw32-windres
WINDOWS_BUILD := build/windows
WINDOWS_CXXFLAGS := -std=c++20 -Wall -Wextra -Wpedantic -Werror \
  -DUNICODE -D_UNICODE -DNOMINMAX -D_WIN32_WINNT=0x0A00 -Ishell/src -Ishell

.PHONY: test-windows-build
TEST_TARGETS += test-windows-build
test-windows-build:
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
