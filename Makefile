# selfdoc: `make run` opens the bundled guide, `make test` runs every test.
BUILD := build
ASAN_BUILD := build-asan
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build test test-asan run bench fuzz clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The whole suite, then the core's tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
test: build test-asan
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSELFDOC_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target selfdoc_core_tests
	@ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -L core

# Makes the guide into a program file and runs it; Esc ends it.
run: build
	@$(BUILD)/selfdoc make docs/guide.txt -o $(BUILD)/guide
	@$(BUILD)/guide

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
