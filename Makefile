# Thin wrapper over the CMake presets so that the README's two commands stay short.
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: run test build debug release asan bench format clean setup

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
	@cmake --build --preset asan-ubsan -j $(JOBS) --target lumora_sanitized_tests lumora_physics_sanitized_tests lumora_slot_sanitized_tests

build: release

# Builds the game and plays it (in a window where a display exists).
run: release
	./build/release/app/lumora $(ARGS)

# Builds and runs every test: the whole suite, then the engine's scheduling
# and sequence tests again under the address and undefined-behaviour sanitizers.
test: debug asan
	@ctest --preset debug -j $(JOBS)
	@ctest --preset asan-ubsan -j $(JOBS) -L sanitized

bench: release
	@for b in build/release/bench/bench_*; do echo "== $$b"; $$b; done

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
