# C++ formatting: every tracked C++ file against the repository's .clang-format.
.PHONY: lint-cpp
LINT_TARGETS += lint-cpp
lint-cpp:
	@echo "clang-format: $$(git ls-files '*.cpp' '*.hpp' '*.h' '*.cc' | wc -l) files"
	@git ls-files -z '*.cpp' '*.hpp' '*.h' '*.cc' | xargs -0 -r clang-format --dry-run --Werror
