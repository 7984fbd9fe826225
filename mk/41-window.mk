# The shell's real window, driven through WebDriver, one test at a time (side by side, the web views'
# first media requests and the desktop's tools outlast the tests' limits). Each window test starts a
# virtual display of its own; the quit dialog's tests use the display around the run.
.PHONY: test-window
TEST_TARGETS += test-window
test-window: build-shell
	xvfb-run -a -s '-screen 0 1280x900x24' ctest --test-dir $(SHELL_BUILD) -L window --output-on-failure

# The window against a minimal GTK + WebKitGTK window, and serving every embedded asset.
.PHONY: bench-window
BENCH_TARGETS += bench-window
bench-window:
	mkdir -p build/bench
	cc -O2 bench/window/minimal_window.c -o build/bench/minimal_window \
	  $$(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
	cmake --build $(SHELL_BUILD) --target asset_bench
	$(SHELL_BUILD)/manifest/asset_bench
	xvfb-run -a -s '-screen 0 1280x900x24' node bench/window/window_bench.mjs \
	  $(SHELL_BUILD)/Quillmoor build/bench/minimal_window
