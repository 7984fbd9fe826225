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

.PHONY: deps build test run fuzz bench lint
deps:
	@scripts/install-deps

build: deps
	@for t in $(BUILD_TARGETS); do $(MAKE) --no-print-directory $$t || exit 1; done

test: build
	@scripts/run-suites $(TEST_TARGETS)

fuzz: build
	@scripts/run-suites $(FUZZ_TARGETS)

bench: build
	@scripts/run-suites $(BENCH_TARGETS)

lint: deps
	@scripts/run-suites $(LINT_TARGETS)

run: build
	@scripts/run-app
