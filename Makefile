# KIVO 2005 — build, data set, run and test on a fresh Debian 12 machine.
#   make run    install missing packages, build, make the data set, start the game
#   make test   the same set-up, then the whole test suite (plus sanitizer runs)
#   make soak   the long runs in full

BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
O0_BUILD   ?= build-o0
COV_BUILD  ?= build-cov
FUZZ_SECONDS ?= 20
JOBS       ?= $(shell nproc)
GAME_ARGS  ?=

PACKAGES = build-essential cmake ninja-build ccache pkg-config python3 \
           libgtest-dev libgmock-dev libbenchmark-dev \
           libsdl2-dev libgl-dev libgl1-mesa-dri libfreetype-dev libpng-dev zlib1g-dev fonts-dejavu-core \
           xvfb xdotool imagemagick clang libclang-rt-14-dev lld gcovr

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps configure build data run test test-sanitize test-tsan test-fuzz test-plain o0-match coverage soak bench clean format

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

# Every test once, each where it means most (docs/porting/build.md):
#   test-sanitize  the whole suite and every fuzz corpus under AddressSanitizer
#                  and UndefinedBehaviorSanitizer (clang; long runs on 2 seeds)
#   test-fuzz      every fuzz target fuzzing, side by side, in that same build
#   test-tsan      thread, lock, timer, file, archive and cache tests under
#                  ThreadSanitizer
#   test-plain     the game, the tools and the data set as shipped (optimised)
#                  and the tests labelled "optimised" (real-time rates) and
#                  "unsanitized" (too long to run under the sanitizers)
# Mesa's software rasteriser starts a thread per core in every process that
# draws; with JOBS test processes side by side those threads crowd the cores
# and a drawing suite ran 25 times slower than alone. Each test draws small
# frames, so one rasteriser thread a process is enough (the game itself,
# `make run`, keeps Mesa's own choice).
test test-sanitize test-fuzz test-tsan test-plain o0-match coverage soak: export LP_NUM_THREADS ?= 1

test: deps
	$(MAKE) test-sanitize
	$(MAKE) test-fuzz
	$(MAKE) test-tsan
	$(MAKE) test-plain

# The sanitizer build is clang's: its libraries carry libFuzzer's coverage
# hooks, so the fuzz targets link against them and their corpora replay as
# CTest tests of the suite. Line tables are enough for the reports; the
# libraries build at -O1 (KIVO_SANITIZE_LIB_OPT), the rest at -O0.
LONG_SEEDS ?= 2
ASAN_CONFIG = CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
  -DKIVO_SANITIZE=ON -DKIVO_LIBFUZZER=ON -DKIVO_BENCH=OFF
test-sanitize: deps
	$(ASAN_CONFIG)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	@echo "== all tests and fuzz corpora (address, undefined)"
	cd $(ASAN_BUILD) && KIVO_LONG_SEEDS=$(LONG_SEEDS) ctest --output-on-failure -j $(JOBS) --timeout 600 \
	  -LE '^(determinism|unsanitized)$$' >ctest.log 2>&1 || { grep -v ' Passed ' ctest.log | tail -n 300; exit 1; }; tail -n 3 ctest.log

# Each fuzz target for a bounded time under libFuzzer, all side by side,
# starting from its seed corpus; new inputs go to the build folder, never
# into the repository.
FUZZ_TARGETS = $(filter-out replay_main,$(basename $(notdir $(wildcard fuzz/*.cpp))))
test-fuzz: deps
	$(ASAN_CONFIG) >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target fuzz_targets
	@echo "== fuzz $(words $(FUZZ_TARGETS)) targets, $(FUZZ_SECONDS) s each, $(JOBS) at a time"
	@printf '%s\n' $(FUZZ_TARGETS) | xargs -P $(JOBS) -I{} sh -c '\
	  mkdir -p $(ASAN_BUILD)/corpus/{}; \
	  $(ASAN_BUILD)/fuzz/fuzz_{} -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=4096 -print_final_stats=0 \
	    $(ASAN_BUILD)/corpus/{} fuzz/corpus/{} >$(ASAN_BUILD)/fuzz_{}.log 2>&1 || \
	    { echo "== fuzz {} failed"; tail -n 40 $(ASAN_BUILD)/fuzz_{}.log; exit 1; }'

# Thread, lock, timer, file, archive (BIG, FAT), ASYNCFILE, STRM and cache
# tests under ThreadSanitizer. Only the test sources holding such tests are
# compiled (KIVO_TSAN_WORDS), and the run selects the same words.
TSAN_WORDS = Thread Lock Event Timer SyncTask Tick File Archive Big Fat Strm HdCache
empty :=
space := $(empty) $(empty)
TSAN_FILTER = $(subst $(space),:,$(foreach w,$(TSAN_WORDS),*$(w)*))
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DKIVO_TSAN=ON -DKIVO_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
	  "-DKIVO_TSAN_WORDS=$(subst $(space),;,$(TSAN_WORDS))"
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target os_tests platform_tests snd_tests
	@echo "== os_tests, platform_tests, snd_tests (thread)"
	cd $(TSAN_BUILD)/os && KIVO_LONG_SEEDS=$(LONG_SEEDS) TSAN_OPTIONS=halt_on_error=1 \
	  ./os_tests --gtest_brief=1 --gtest_filter='$(TSAN_FILTER)'
	cd $(TSAN_BUILD)/platform && KIVO_LONG_SEEDS=$(LONG_SEEDS) TSAN_OPTIONS=halt_on_error=1 \
	  ./platform_tests --gtest_brief=1 --gtest_filter='$(TSAN_FILTER)'
	cd $(TSAN_BUILD)/audio/snd && TSAN_OPTIONS=halt_on_error=1 \
	  ./snd_tests --gtest_brief=1 --gtest_filter='$(TSAN_FILTER)'

# The plain build: the game, every tool and the data set, then the tests that
# need an optimised build and, once a test labelled "determinism" exists, the
# match's -O0 build for it to compare with this one.
test-plain: configure
	cmake --build $(BUILD) -j $(JOBS) --target kivo2005 tools data optimised_tests
	@if (cd $(BUILD) && ctest -N -L '^determinism$$' | grep -q 'Total Tests: [1-9]'); then $(MAKE) o0-match; fi
	cd $(BUILD) && KIVO_O0_BINARY_DIR=$(abspath $(O0_BUILD)) \
	  ctest --output-on-failure -j $(JOBS) --timeout 300 -L '^(optimised|determinism|unsanitized)$$'

# The match run tool and the libraries it links at -O0 (no sanitizer): the
# tests labelled "determinism" in the plain build compare its state hashes
# with the optimised build's (they find it in KIVO_O0_BINARY_DIR).
o0-match: deps
	cmake -S . -B $(O0_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG= -DCMAKE_CXX_FLAGS_DEBUG= \
	  -DKIVO_O0_MATCH=ON -DKIVO_BENCH=OFF
	cmake --build $(O0_BUILD) -j $(JOBS) --target o0_match

# The liveness check of whole matches: the match run tool built at -O0 with
# gcov's counters in the match and animation libraries (the other libraries
# as the -O0 build makes them, so the compiler cache serves them), a fixed
# set of whole matches (half with a person at a pad), practice sessions, the
# goalkeeper drill and a replay, then gcovr's line and function counts per
# file of match/ and anim/. Fails when a function that
# tools/matchrun/unreached.txt does not list was never entered.
coverage: data
	cmake -S . -B $(COV_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG= -DCMAKE_CXX_FLAGS_DEBUG= \
	  -DKIVO_O0_MATCH=ON -DKIVO_COVERAGE=ON -DKIVO_BENCH=OFF
	cmake --build $(COV_BUILD) -j $(JOBS) --target matchrun
	python3 tools/matchrun/coverage.py --run --build $(COV_BUILD) --data $(abspath $(BUILD)) \
	  --unreached tools/matchrun/unreached.txt

# The long runs in full (multi-match, 100,000 samples) in the plain build:
# KIVO_LONG_SEEDS unset, each test runs its whole count; then the liveness
# check.
soak: configure
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && env -u KIVO_LONG_SEEDS ctest --output-on-failure -j $(JOBS) -L '^long$$'
	$(MAKE) coverage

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
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(O0_BUILD) $(COV_BUILD)
