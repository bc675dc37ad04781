# KIVO 2005 — build, data set, run and test on a fresh Debian 12 machine.
#   make run    install missing packages, build, make the data set, start the game
#   make test   the same set-up, then the whole test suite (plus sanitizer runs)

BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
JOBS       ?= $(shell nproc)
GAME_ARGS  ?=

PACKAGES = build-essential cmake ninja-build ccache pkg-config python3 \
           libgtest-dev libgmock-dev libbenchmark-dev \
           libsdl2-dev libgl-dev libgl1-mesa-dri libfreetype-dev libpng-dev zlib1g-dev fonts-dejavu-core \
           xvfb xdotool imagemagick clang libclang-rt-14-dev

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps configure build data run test test-sanitize test-tsan test-fuzz bench clean format

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing >/dev/null; \
	fi

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

data: build
	cmake --build $(BUILD) --target data

run: data
	cd $(BUILD) && ./kivo2005 $(GAME_ARGS)

# Sanitizer runs first, then the whole suite through CTest.
test: data
	$(MAKE) test-sanitize
	$(MAKE) test-tsan
	$(MAKE) test-fuzz
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# Each fuzz target for a short bounded time under libFuzzer (clang, address and
# undefined-behaviour checks), starting from its seed corpus; new inputs go to
# the build folder, never into the repository.
test-fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DKIVO_LIBFUZZER=ON -DKIVO_SANITIZE=ON \
	  -DKIVO_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
	@set -e; for src in fuzz/*.cpp; do \
	  name=$$(basename $$src .cpp); [ "$$name" = replay_main ] && continue; \
	  cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_$$name; \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
	  echo "== fuzz $$name ($(FUZZ_SECONDS) s)"; \
	  $(FUZZ_BUILD)/fuzz/fuzz_$$name -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=4096 -print_final_stats=0 \
	    $(FUZZ_BUILD)/corpus/$$name fuzz/corpus/$$name 2>$(FUZZ_BUILD)/fuzz_$$name.log || \
	    { tail -n 40 $(FUZZ_BUILD)/fuzz_$$name.log; exit 1; }; \
	done

# Every test program and fuzz-corpus replay once more under AddressSanitizer
# and UndefinedBehaviorSanitizer (every reader of outside data is among them).
test-sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DKIVO_SANITIZE=ON -DKIVO_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	@echo "== all tests (address, undefined)"
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600 >ctest.log 2>&1 || \
	  { grep -v ' Passed ' ctest.log | tail -n 300; exit 1; }; tail -n 3 ctest.log

# Thread, lock and timer tests under ThreadSanitizer.
TSAN_FILTER = *Thread*:*Lock*:*Event*:*Timer*:*SyncTask*:*Tick*
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DKIVO_TSAN=ON -DKIVO_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target os_tests platform_tests
	@echo "== os_tests, platform_tests (thread)"
	cd $(TSAN_BUILD)/os && TSAN_OPTIONS=halt_on_error=1 ./os_tests --gtest_brief=1 --gtest_filter='$(TSAN_FILTER)'
	cd $(TSAN_BUILD)/platform && TSAN_OPTIONS=halt_on_error=1 ./platform_tests --gtest_brief=1 --gtest_filter='$(TSAN_FILTER)'

# Every benchmark program, then one table of the ratios they measured against
# their baselines in the same run (lower is better; goal is the bound).
bench: build
	@summary=$(abspath $(BUILD))/bench/summary.tsv; rm -f $$summary; \
	for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && KIVO_BENCH_SUMMARY=$$summary "$$b"; done; \
	echo; echo "== ratios against the baseline of the same run"; \
	printf '%-52s %8s %8s\n' name ratio goal; \
	if [ -f $$summary ]; then awk -F'\t' '{ printf "%-52s %8.2f %8.2f %s\n", $$1, $$2, $$3, ($$2 <= $$3 ? "" : "over") }' $$summary; fi

format:
	find os platform shell net tools bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
