# Stand-ins for the agent program and the hosted services: standins/ (Node + TypeScript).
STANDINS_TESTS := $(shell find standins/tests -name '*.test.ts' 2>/dev/null | sort)

.PHONY: build-standins test-standins lint-standins
BUILD_TARGETS += build-standins
build-standins:
	cd standins && npx tsc -p . --noEmit

# Formatting and lint rules are the page's (app/ holds their configuration and tools).
LINT_TARGETS += lint-standins
lint-standins:
	cd standins && ../app/node_modules/.bin/eslint -c ../app/eslint.config.js --max-warnings 0 . \
		&& ../app/node_modules/.bin/prettier --config ../app/.prettierrc.json --check '**/*.ts' index.mjs

ifneq ($(STANDINS_TESTS),)
TEST_TARGETS += test-standins
test-standins:
	cd standins && npx tsx --test --test-concurrency=2 $(patsubst standins/%,%,$(STANDINS_TESTS))
endif
