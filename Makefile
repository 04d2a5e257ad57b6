# Thin front end over CMake. `make run` and `make test` install whatever
# Debian packages are missing first, so a fresh machine needs nothing else:
# those of the goal's purpose (scripts/install-deps.sh), the game's for `run`,
# `build`, `install` and `package`, the tests' as well for `test` and the
# sanitizer, raster and fuzzing builds, the benchmarks' as well for `bench`.
# A build configured without some of them leaves out what needs them, and
# takes it in once they are installed.
BUILD     ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
JOBS      ?= $(shell nproc)
CMAKE_ARGS ?=
PREFIX    ?= /usr/local
DESTDIR   ?=

.PHONY: all deps configure build run test asan-build asan-test ubsan-gcc-build tsan-build tsan-test portable-raster-test fuzz-build fuzz \
	bench clean install uninstall package

all: build

DEPS ?= run
test asan-build ubsan-gcc-build tsan-build portable-raster-test fuzz-build: DEPS = test
bench: DEPS = bench

deps:
	@bash scripts/install-deps.sh $(DEPS)

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/cubematch $(ARGS)

# Every ctest call here fails when it selects no test (--no-tests=error): a
# selection that matches nothing any more (a test program renamed, a label
# lost) or a build that left the tests out would otherwise always pass.
test: build
	cd $(BUILD) && ctest -j $(JOBS) --no-tests=error --output-on-failure --timeout 300

# The game installed below PREFIX (staged under DESTDIR when set), and the
# Debian packages in $(BUILD)/package/: the game's, and the score server's
# where the build has the server (its libraries come with the tests'
# packages). Uninstalling removes what the
# last install from $(BUILD) laid down, as its manifest lists it, below the
# DESTDIR that install recorded, and the game's own folders (see
# scripts/uninstall.sh); a DESTDIR given to it must be that one.
install: configure
	cmake --build $(BUILD) -j $(JOBS) --target installable
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	printf '%s\n' "$(DESTDIR)" >$(BUILD)/install_destdir.txt

uninstall:
	@bash scripts/uninstall.sh $(BUILD) $(if $(filter-out file default undefined,$(origin DESTDIR)),"$(DESTDIR)")

package: configure
	cmake --build $(BUILD) -j $(JOBS) --target installable
	cd $(BUILD) && cpack -G DEB

# The sanitizer builds keep line tables alone for their reports, and compile
# with clang, about three times as fast as GCC on instrumented code. GCC
# under -fsanitize=undefined takes fewer expressions for constants than
# clang, so `make ubsan-gcc-build` builds the programs and every library
# they link with GCC and UndefinedBehaviorSanitizer (CI runs it, so that the
# tree keeps compiling so; the tests are compiled by the other builds). A
# folder configured with another compiler (CMake keeps the first) is
# configured again, with a line saying so.
ASAN_CC ?= clang
ASAN_CXX ?= clang++
TSAN_CC ?= clang
TSAN_CXX ?= clang++
UBSAN_BUILD ?= build-ubsan-gcc
asan-build: deps
	@bash scripts/match-compiler.sh $(ASAN_BUILD) $(ASAN_CXX)
	CC=$(ASAN_CC) CXX=$(ASAN_CXX) cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBASALT_SANITIZE=ON -DBASALT_BENCH=OFF \
		-DBASALT_LINE_TABLES=ON $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

asan-test: asan-build
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest -j $(JOBS) --no-tests=error --output-on-failure --timeout 600

ubsan-gcc-build: deps
	@bash scripts/match-compiler.sh $(UBSAN_BUILD) g++
	CC=gcc CXX=g++ cmake -S . -B $(UBSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBASALT_UBSAN=ON -DBASALT_BENCH=OFF \
		-DBASALT_LINE_TABLES=ON $(CMAKE_ARGS)
	cmake --build $(UBSAN_BUILD) -j $(JOBS) --target installable

# The tests labelled `threaded` (see basalt_tests) under ThreadSanitizer;
# only their programs are built.
tsan-build: deps
	@bash scripts/match-compiler.sh $(TSAN_BUILD) $(TSAN_CXX)
	CC=$(TSAN_CC) CXX=$(TSAN_CXX) cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBASALT_TSAN=ON -DBASALT_BENCH=OFF \
		-DBASALT_LINE_TABLES=ON $(CMAKE_ARGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target threaded_tests

tsan-test: tsan-build
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
		ctest -j $(JOBS) --no-tests=error -L threaded --output-on-failure --timeout 600

# The raster tests (and their pinned hashes) on the portable loops, without
# the vector code paths; then the NEON paths, which no build here runs, are
# compiled for 64-bit ARM.
PORTABLE_BUILD ?= build-portable
portable-raster-test: deps
	cmake -S . -B $(PORTABLE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBASALT_RASTER_PORTABLE=ON -DBASALT_BENCH=OFF \
		-DBASALT_LINE_TABLES=ON $(CMAKE_ARGS)
	cmake --build $(PORTABLE_BUILD) -j $(JOBS) --target raster_tests
	cd $(PORTABLE_BUILD) && ctest -j $(JOBS) --no-tests=error --output-on-failure -R '^raster_tests'
	bash scripts/check-neon.sh

# libFuzzer runs over each seed corpus for FUZZ_SECONDS each (clang only);
# with FUZZ_RUNS set, for that many inputs each instead, however long they take.
FUZZ_SECONDS ?= 30
fuzz-build: deps
	@bash scripts/match-compiler.sh $(FUZZ_BUILD) clang++
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DBASALT_SANITIZE=ON -DBASALT_FUZZ=ON -DBASALT_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	bash scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: build
	@for b in $(BUILD)/bench/*/bench_*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done; true

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(UBSAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(PORTABLE_BUILD)
