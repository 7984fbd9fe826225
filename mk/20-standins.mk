# Stand-ins for the agent program and the hosted services: standins/ (Node + TypeScript).
STANDINS_TESTS := $(shell find standins/tests -name '*.test.ts' 2>/dev/null)

.PHONY: build-standins test-standins
BUILD_TARGETS += build-standins
build-standins:
	cd standins && npx tsc -p . --noEmit

ifneq ($(STANDINS_TESTS),)
TEST_TARGETS += test-standins
test-standins:
	cd standins && npx tsx --test $(patsubst standins/%,%,$(STANDINS_TESTS))
endif
