# SPDX-License-Identifier: GPL-3.0-or-later
# Overhead: `make run` builds and starts the application, `make test` runs every test,
# `make package` makes a Debian package in this folder, `make install` installs into
# /usr/local (PREFIX=... for another place; DESTDIR is honoured).
BUILD      ?= build
JOBS       ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo

.PHONY: all deps configure build run test package install sanitize sanitize-asan sanitize-tsan fuzz bench clean

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/overhead

test: build
	@bash scripts/run-tests $(BUILD) $(JOBS)

package: build
	@rm -rf $(BUILD)/package
	@cpack --config $(BUILD)/CPackConfig.cmake -B $(abspath $(BUILD))/package
	@cp $(BUILD)/package/*.deb .
	@cd $(BUILD)/package && ls -1 *.deb

install: build
	@cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# The same suites under AddressSanitizer + UndefinedBehaviorSanitizer, then
# ThreadSanitizer. The system libraries are not built with ThreadSanitizer:
# what their own code touches is left unchecked (ignore_noninstrumented_modules),
# since their atomics are invisible to it, and reporting those false races
# slowed the suites down many times over.
sanitize: sanitize-asan sanitize-tsan

sanitize-asan: deps
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOVERHEAD_BUILD_BENCH=OFF \
	  -DOVERHEAD_SANITIZE=address,undefined
	@cmake --build build-asan -j $(JOBS)
	@UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=detect_leaks=0 \
	  bash scripts/run-tests build-asan $(JOBS)

sanitize-tsan: deps
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOVERHEAD_BUILD_BENCH=OFF \
	  -DOVERHEAD_SANITIZE=thread
	@cmake --build build-tsan -j $(JOBS)
	@TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$(CURDIR)/scripts/tsan.supp \
	  bash scripts/run-tests build-tsan $(JOBS)

# Each parser of outside bytes under libFuzzer with AddressSanitizer and
# UBSan, FUZZ_SECONDS each over its seed corpus in fuzz/corpus/.
FUZZ_SECONDS ?= 60
fuzz: deps
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DOVERHEAD_BUILD_TESTS=OFF -DOVERHEAD_BUILD_BENCH=OFF \
	  -DOVERHEAD_BUILD_FUZZ=ON -DOVERHEAD_SANITIZE=address,undefined
	@cmake --build build-fuzz -j $(JOBS) --target overhead_fuzzers
	@bash scripts/run-fuzz build-fuzz $(FUZZ_SECONDS)

bench: build
	@bash scripts/run-bench $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
