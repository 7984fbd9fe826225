# The page's own film work without a browser: the projection rewrite of a large MP4 and the film's
# audio mix (bench/films).
.PHONY: bench-films
BENCH_TARGETS += bench-films
bench-films:
	mkdir -p build/bench
	app/node_modules/.bin/rolldown bench/films/films.bench.ts --platform node --format esm \
	  --file build/bench/films.bench.mjs --log-level warn
	node build/bench/films.bench.mjs

# The same work in Chromium: a film encoded from preview frames and an MP3 decoded to its waveform.
.PHONY: bench-films-browser
BENCH_TARGETS += bench-films-browser
bench-films-browser:
	mkdir -p build/bench
	app/node_modules/.bin/rolldown bench/films/page.ts --platform browser --format esm \
	  --file build/bench/films-page.js --log-level warn --no-code-splitting
	node bench/films/browser.bench.mjs build/bench/films-page.js

# The same two in the real window under a virtual display, through the film panel as a user drives
# it, with the web process's memory.
.PHONY: bench-films-window
BENCH_TARGETS += bench-films-window
bench-films-window: build-app build-shell
	xvfb-run -a -s '-screen 0 1280x900x24' node bench/films/window.bench.mjs $(SHELL_BUILD)/Quillmoor artifacts
