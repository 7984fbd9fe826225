# The web front end: app/ (Vite + React + TypeScript).
APP_UNIT_TESTS := $(shell find app/tests -name '*.test.ts' -o -name '*.test.tsx' 2>/dev/null)
# Browser suites are plain Node modules run by e2e/run.mjs (node:test) against app/dist.
APP_E2E_TESTS := $(shell find app/e2e -name '*.spec.mjs' 2>/dev/null)

# What the page's build reads. Their content and names are hashed; the page is built only when the
# hash differs from the last build's, so an unchanged tree leaves app/dist, which the shell embeds,
# untouched. Content rather than times: other builds copy files into app/src on every run.
APP_INPUTS := app/src app/public app/index.html app/package.json app/package-lock.json \
  app/tsconfig.json app/vite.config.ts
APP_STAMP := build/app-dist.sha1

.PHONY: build-app test-app test-app-e2e lint-app
BUILD_TARGETS += build-app
build-app:
	@sum=$$(find $(APP_INPUTS) -type f -print0 | LC_ALL=C sort -z | xargs -0 sha1sum | sha1sum); \
	if [ -f app/dist/index.html ] && [ "$$sum" = "$$(cat $(APP_STAMP) 2>/dev/null)" ]; then \
	  echo "build-app: app/dist is up to date"; \
	else \
	  rm -f $(APP_STAMP) && (cd app && npm run build --silent) && \
	  mkdir -p $(dir $(APP_STAMP)) && echo "$$sum" > $(APP_STAMP); \
	fi

# The type check runs here, beside the other suites, rather than in front of every build of the page.
lint-app:
	cd app && npx tsc -b && npx eslint . --max-warnings 0 && npx prettier --check src tests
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
	@$(MAKE) --no-print-directory build-app

# Budgeted agent downloads against a plain fetch (app/src/agent).
.PHONY: bench-app-download
BENCH_TARGETS += bench-app-download
bench-app-download:
	mkdir -p build/bench
	app/node_modules/.bin/rolldown bench/frame/download.bench.ts --platform node --format esm \
	  --file build/bench/download.bench.mjs --log-level warn
	node build/bench/download.bench.mjs
