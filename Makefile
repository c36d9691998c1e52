# Two entry points: `make run` starts the system, `make test` runs every test.
# Both install what is missing, configure and build first.
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs for in `make fuzz`.
FUZZ_SECONDS ?= 60

.PHONY: run test tsan deps build build-test bench fuzz clean

deps:
	@tools/packages.sh

# The programs and their libraries only: no tests, no benchmarks.
build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELDA_BUILD_TESTS=OFF -DKELDA_BUILD_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS)

build-test: deps
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELDA_SANITIZE=ON -DKELDA_BUILD_TESTS=ON -DKELDA_BUILD_BENCH=OFF -DKELDA_FUZZ=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)

run: build
	tools/run.sh $(BUILD)

test: build-test
	cd $(TEST_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS) --timeout 600

# The threaded tests (label "threads": service, registry, logger, HTTP, clipboard, ...) under
# ThreadSanitizer, in a build of their own.
tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELDA_TSAN=ON -DKELDA_BUILD_TESTS=ON -DKELDA_BUILD_BENCH=OFF -DKELDA_LINK_COMPILE_COMMANDS=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target kelda_threaded_tests
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
		ctest --output-on-failure -j $(JOBS) --timeout 900 -L threads

# The benchmarks, in the build folder of `make run`.
bench: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELDA_BUILD_TESTS=OFF -DKELDA_BUILD_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	tools/bench.sh $(BUILD)

# Every fuzz target of tests/fuzz built with clang and libFuzzer, each run for FUZZ_SECONDS;
# fails when a run found a crash (tests/fuzz/CMakeLists.txt says more).
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
		-DCMAKE_CXX_COMPILER=clang++ -DKELDA_SANITIZE=ON -DKELDA_BUILD_TESTS=OFF -DKELDA_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target kelda_fuzz_targets
	tools/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
