# The web front end: app/ (Vite + React + TypeScript).
APP_UNIT_TESTS := $(shell find app/tests -name '*.test.ts' -o -name '*.test.tsx' 2>/dev/null)
# Browser suites are plain Node modules run by e2e/run.mjs (node:test) against app/dist.
APP_E2E_TESTS := $(shell find app/e2e -name '*.spec.mjs' 2>/dev/null)

.PHONY: build-app test-app test-app-e2e lint-app
BUILD_TARGETS += build-app
build-app:
	cd app && npm run build --silent

lint-app:
	cd app && npx eslint . --max-warnings 0 && npx prettier --check src tests
LINT_TARGETS += lint-app

ifneq ($(APP_UNIT_TESTS),)
TEST_TARGETS += test-app
test-app:
	cd app && npx vitest run
endif

ifneq ($(APP_E2E_TESTS),)
TEST_TARGETS += test-app-e2e
# Runs against the built page; builds it only when missing (`make test` has built it already, and
# rebuilding here would change the files the shell embedded).
test-app-e2e: app/dist/index.html
	cd app && node e2e/run.mjs
endif

app/dist/index.html:
	cd app && npm run build --silent

# Budgeted agent downloads against a plain fetch (app/src/agent).
.PHONY: bench-app-download
BENCH_TARGETS += bench-app-download
bench-app-download:
	mkdir -p build/bench
	app/node_modules/.bin/rolldown bench/frame/download.bench.ts --platform node --format esm \
	  --file build/bench/download.bench.mjs --log-level warn
	node build/bench/download.bench.mjs
