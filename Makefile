# Two entry points: `make run` starts the system, `make test` runs every test.
# Both install what is missing, configure and build first.
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test

.PHONY: run test deps build build-test bench clean

deps:
	@tools/packages.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

build-test: deps
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELDA_SANITIZE=ON -DKELDA_BUILD_BENCH=OFF -DKELDA_FUZZ=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)

run: build
	tools/run.sh $(BUILD)

test: build-test
	cd $(TEST_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build
	tools/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
