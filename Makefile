# Front door for the two commands of the README: `make example` builds the
# programs (Release, in build/release/) and lists the bundled example; `make
# test` builds and runs the whole test suite; `make install PREFIX=DIR`
# installs the programs, their manual pages and the library under DIR
# (/usr/local by default; DESTDIR is put before it, as packagers expect). Each
# checks its prerequisites first and names the Debian package that is missing,
# on standard error.

BUILD_DIR ?= build
EXAMPLE ?= examples/demo.sng
PREFIX ?= /usr/local
SNGDUMP_WERROR ?= OFF
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=Release -DSNGDUMP_WERROR=$(SNGDUMP_WERROR)
RELEASE_DIR = $(BUILD_DIR)/release

.PHONY: example test install release prerequisites test-prerequisites

example: release
	@$(RELEASE_DIR)/sngdump $(EXAMPLE)

# The programs and the library, without the tests.
release: prerequisites
	@cmake -S . -B $(RELEASE_DIR) $(CMAKE_FLAGS) -DSNGDUMP_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) --target sngdump_programs sngdump_lib -j $(JOBS) >/dev/null

install: release
	@DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_DIR) --prefix "$(PREFIX)"

test: test-prerequisites
	@cmake -S . -B $(BUILD_DIR)/test $(CMAKE_FLAGS) -DSNGDUMP_BUILD_TESTS=ON >/dev/null
	@cmake --build $(BUILD_DIR)/test -j $(JOBS)
	@ctest --test-dir $(BUILD_DIR)/test --output-on-failure -j $(JOBS)

prerequisites:
	@command -v cmake >/dev/null 2>&1 || { echo "sngdump: cmake is missing: install the Debian package cmake" >&2; exit 1; }
	@command -v c++ >/dev/null 2>&1 || { echo "sngdump: a C++ compiler is missing: install the Debian package g++" >&2; exit 1; }

test-prerequisites: prerequisites
	@echo '#include <gtest/gtest.h>' | c++ -std=c++20 -x c++ -fsyntax-only - >/dev/null 2>&1 || { echo "sngdump: GoogleTest is missing: install the Debian package libgtest-dev" >&2; exit 1; }
