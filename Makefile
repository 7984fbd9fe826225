# The two commands:  make run  (build what is missing, start Quillmoor)  and  make test.
SHELL := /bin/bash
.DEFAULT_GOAL := run
export CI ?=

BUILD_TARGETS :=
TEST_TARGETS :=
FUZZ_TARGETS :=
BENCH_TARGETS :=
LINT_TARGETS :=

# One file per component; each adds its build, test, fuzz, bench and lint targets to the lists.
include $(sort $(wildcard mk/*.mk))

# What `make test`, `fuzz` and `bench` have built just before their suites: no suite builds it again
# while others read it. Suites that run CTest in one build folder share its records: they take turns.
BUILT_OPTS = $(foreach t,deps $(BUILD_TARGETS),--old $(t))
LANES := --lane test-shell,test-window,test-keyring
# The longest suites start first, so that they do not finish alone at the end.
LONG_SUITES := test-app-e2e test-app
TEST_ORDER = $(foreach s,$(LONG_SUITES),$(filter $(s),$(TEST_TARGETS))) $(filter-out $(LONG_SUITES),$(TEST_TARGETS))

.PHONY: deps build test run fuzz bench lint
deps:
	@scripts/install-deps

# The components build side by side, a component for every two cores (at most four), each with
# every core: one component's build leaves cores idle while it configures, links or copies. The
# targets name what they wait for (the page, the modules it imports; the shell, the page).
BUILD_JOBS := $(shell n=$$(( $$(nproc) / 2 )); [ $$n -lt 1 ] && n=1; [ $$n -gt 4 ] && n=4; echo $$n)
build: deps
	@$(MAKE) --no-print-directory -j$(BUILD_JOBS) --output-sync=target $(BUILD_TARGETS)

# Lint is a suite of the run: it fails the run like any test.
test:
	@start=$$(date +%s); $(MAKE) --no-print-directory build || exit; \
	BUILD_SECONDS=$$(( $$(date +%s) - start )) scripts/run-suites $(BUILT_OPTS) $(LANES) lint $(TEST_ORDER)

fuzz: build
	@scripts/run-suites $(BUILT_OPTS) $(FUZZ_TARGETS)

# Benchmarks one at a time, so that no two share the machine.
bench: build
	@scripts/run-suites -j 1 $(BUILT_OPTS) $(BENCH_TARGETS)

lint: deps
	@scripts/run-suites --old deps $(LINT_TARGETS)

run: build
	@scripts/run-app
