# Stand-ins for the agent program and the hosted services: standins/ (Node + TypeScript).
STANDINS_TESTS := $(shell find standins/tests -name '*.test.ts' 2>/dev/null | sort)

.PHONY: build-standins test-standins lint-standins
BUILD_TARGETS += build-standins
# Type-checked again only when a source or the configuration changed since the last clean check.
STANDINS_SOURCES := $(shell find standins -name node_modules -prune -o \( -name '*.ts' -o -name '*.mjs' -o -name '*.json' \) -print 2>/dev/null)
build-standins: build/standins.checked
build/standins.checked: $(STANDINS_SOURCES)
	cd standins && npx tsc -p . --noEmit
	@mkdir -p build && touch $@

# Formatting and lint rules are the page's (app/ holds their configuration and tools).
LINT_TARGETS += lint-standins
lint-standins:
	cd standins && ../app/node_modules/.bin/eslint -c ../app/eslint.config.js --max-warnings 0 . \
		&& ../app/node_modules/.bin/prettier --config ../app/.prettierrc.json --check '**/*.ts' index.mjs

ifneq ($(STANDINS_TESTS),)
TEST_TARGETS += test-standins
# A test file for every two cores at once, at least 2 and at most 4: the run's other suites share the
# machine, and the files' servers answer within limits.
STANDINS_TEST_JOBS := $(shell n=$$(( $$(nproc) / 2 )); [ $$n -lt 2 ] && n=2; [ $$n -gt 4 ] && n=4; echo $$n)
test-standins:
	cd standins && npx tsx --test --test-concurrency=$(STANDINS_TEST_JOBS) $(patsubst standins/%,%,$(STANDINS_TESTS))
endif
