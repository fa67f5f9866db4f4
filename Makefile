# Front door for the two commands of the README: `make example` builds the
# program (Release) and lists the bundled example; `make test` builds and runs
# the whole test suite. Both check their prerequisites first and name the
# Debian package that is missing.

BUILD_DIR ?= build
EXAMPLE ?= examples/demo.sng
SNGDUMP_WERROR ?= OFF
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=Release -DSNGDUMP_WERROR=$(SNGDUMP_WERROR)

.PHONY: example test prerequisites test-prerequisites

example: prerequisites
	@cmake -S . -B $(BUILD_DIR)/release $(CMAKE_FLAGS) -DSNGDUMP_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD_DIR)/release --target sngdump -j $(JOBS) >/dev/null
	@$(BUILD_DIR)/release/sngdump $(EXAMPLE)

test: test-prerequisites
	@cmake -S . -B $(BUILD_DIR)/test $(CMAKE_FLAGS) -DSNGDUMP_BUILD_TESTS=ON >/dev/null
	@cmake --build $(BUILD_DIR)/test -j $(JOBS)
	@ctest --test-dir $(BUILD_DIR)/test --output-on-failure -j $(JOBS)

prerequisites:
	@command -v cmake >/dev/null 2>&1 || { echo "sngdump: cmake is missing: install the Debian package cmake"; exit 1; }
	@command -v c++ >/dev/null 2>&1 || { echo "sngdump: a C++ compiler is missing: install the Debian package g++"; exit 1; }

test-prerequisites: prerequisites
	@echo '#include <gtest/gtest.h>' | c++ -std=c++20 -x c++ -fsyntax-only - >/dev/null 2>&1 || { echo "sngdump: GoogleTest is missing: install the Debian package libgtest-dev"; exit 1; }
