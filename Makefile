# selfdoc: `make run` opens the bundled guide, `make test` runs every test.
BUILD := build
ASAN_BUILD := build-asan
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps tool-deps tool build test test-asan run bench bench-windows differential fuzz fuzz-build fuzz-smoke install uninstall deb clean
MAKEFLAGS += --no-print-directory
PREFIX ?= /usr/local

all: build

# Every package: the tool's and what the tests drive.
deps:
	@scripts/install-deps.sh

# Only what the tool needs to build.
tool-deps:
	@scripts/install-deps.sh tool

# The tool and its manual page alone; a tree configured for the tests
# before keeps its settings.
tool: tool-deps
	@[ -f $(BUILD)/CMakeCache.txt ] || \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSELFDOC_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target selfdoc selfdoc_man_page

# Everything, the tests included.
build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSELFDOC_TESTS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The whole suite, then the unit tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short run of every fuzz target.
test: build test-asan fuzz-smoke
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The unit tests of the core, the video buffer, the terminal layer, the
# Linux files and printers, the maker, the tests' screen dump reader and the Windows keys
# and file names under the sanitizers. The system's terminal library, which the terminfo reader's
# tests compare it with, keeps what it loads until the process ends, so leak
# checks are off for those.
ASAN_TARGETS := selfdoc_core_tests selfdoc_core_tests_narrow selfdoc_video_tests selfdoc_terminal_tests \
  selfdoc_screen_renderer_tests selfdoc_terminfo_tests selfdoc_posix_files_tests \
  selfdoc_maker_tests selfdoc_screen_dump_tests selfdoc_windows_tests selfdoc_cups_tests

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSELFDOC_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target $(ASAN_TARGETS)
	@ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -L core
	@$(ASAN_BUILD)/tests/platform/video/selfdoc_video_tests --gtest_brief=1
	@$(ASAN_BUILD)/tests/platform/terminal/selfdoc_terminal_tests --gtest_brief=1
	@$(ASAN_BUILD)/tests/platform/terminal/selfdoc_screen_renderer_tests --gtest_brief=1
	@ASAN_OPTIONS=detect_leaks=0 $(ASAN_BUILD)/tests/platform/terminal/selfdoc_terminfo_tests --gtest_brief=1
	@$(ASAN_BUILD)/tests/platform/linux/selfdoc_posix_files_tests --gtest_brief=1
	@$(ASAN_BUILD)/tests/platform/linux/selfdoc_cups_tests --gtest_brief=1
	@$(ASAN_BUILD)/tests/maker/selfdoc_maker_tests --gtest_brief=1
	@$(ASAN_BUILD)/tests/selfdoc_screen_dump_tests --gtest_brief=1
	@$(ASAN_BUILD)/tests/platform/windows/selfdoc_windows_tests --gtest_brief=1

# The libFuzzer targets, built with clang in their own directory.
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_FLAGS := -O2 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer

fuzz-build: deps
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DSELFDOC_FUZZ=ON "-DCMAKE_CXX_FLAGS=$(FUZZ_FLAGS)" >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target selfdoc_fuzz_targets >/dev/null

# Each target for a few thousand runs from its seeds.
fuzz-smoke: fuzz-build
	@fuzz/run.sh smoke $(FUZZ_BUILD)

# Every target at once for FUZZ_SECONDS seconds.
fuzz: fuzz-build
	@fuzz/run.sh timed $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Our made program against less, side by side; writes bench/results.md. Then
# the web page in headless Chromium; writes bench/web_results.md (Debian's
# selenium belongs to the system's python3). Then a document of 99,999 lines,
# against less, as a web page and under wine; writes bench/large_results.md.
BENCH_RUNS ?= 20
SYSTEM_PYTHON := $(firstword $(wildcard /usr/bin/python3) python3)
bench: build
	@python3 bench/bench.py --build $(BUILD) --runs $(BENCH_RUNS)
	@$(SYSTEM_PYTHON) bench/web_bench.py --build $(BUILD) --runs $(BENCH_RUNS)
	@$(SYSTEM_PYTHON) bench/large_bench.py --build $(BUILD) --runs $(BENCH_RUNS)

# The Windows program under wine: its size and its start-up.
bench-windows: build
	@python3 bench/windows_startup.py --build $(BUILD) --runs $(BENCH_RUNS)

# The Linux program in tmux and the Windows program under wine, screen for
# screen on the same documents and keys (a few minutes).
differential: build
	@$(BUILD)/tests/platform/windows/selfdoc_wine_differential

# Makes the guide into a program file and runs it; Esc ends it.
run: tool
	@$(BUILD)/selfdoc make docs/guide.txt -o $(BUILD)/guide
	@$(BUILD)/guide

# Installs the tool, its manual page, the guide and the bash completion
# under PREFIX (DESTDIR for a staged install); `make uninstall` removes them.
install: tool
	@cmake --install $(BUILD) --prefix $(PREFIX)
	@cp $(BUILD)/install_manifest.txt $(BUILD)/installed-files.txt

uninstall:
	@dist/uninstall.sh $(BUILD)/installed-files.txt

# The Debian package selfdoc_VERSION_ARCH.deb, in $(BUILD)/.
deb: tool
	@scripts/install-deps.sh install
	@dist/make-deb.sh $(BUILD) $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
