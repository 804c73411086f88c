# Thin wrapper over the CMake presets so that the README's two commands stay short.
JOBS ?= $(shell nproc)
ARGS ?=
FUZZ_SECONDS ?= 60

.PHONY: run test build debug release asan fuzz bench format clean setup

setup:
	@bash scripts/setup

release: setup
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

debug: setup
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug -j $(JOBS)

asan: setup
	@cmake --preset asan-ubsan >/dev/null
	@cmake --build --preset asan-ubsan -j $(JOBS)

# Builds the fuzz harnesses with clang and libFuzzer and runs each for
# FUZZ_SECONDS; new inputs go to build/fuzz/corpus-NAME, crashes to build/fuzz/.
fuzz: setup
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@bash fuzz/run_fuzzers.sh build/fuzz $(FUZZ_SECONDS)

build: release

# Builds the game and plays it in a window; without a display the autoplay
# bot plays it 60 s headless and says where its screenshots are.
run: release
	./build/release/app/lumora $(ARGS)

# Builds and runs every test: the whole suite, then all of it again under the
# address and undefined-behaviour sanitizers.
test: debug asan
	@ctest --preset debug -j $(JOBS)
	@ctest --preset asan-ubsan -j $(JOBS)

bench: release
	@for b in build/release/bench/bench_*; do echo "== $$b"; $$b; done

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
