# Entry points: `make run` and `make test` do all set-up on a fresh Debian 12 machine.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS       ?= $(shell nproc)
GENERATOR  := -G Ninja

.PHONY: FORCE all deps desktop configure check-walls check-unity build run test install test-acceptance build-asan test-asan build-tsan test-tsan fuzz clean

all: build

# The acceptance suite's packages come in the same first step: CI and a
# newcomer's `make test` then wait for apt once, at the start.
deps:
	@scripts/install-deps.sh scripts/deps.txt scripts/deps-acceptance.txt

# Every build compiles with clang: it compiles this code in about half the
# processor time GCC 12 takes, unoptimised and optimised alike, and its
# sanitizers find faults GCC's miss. A folder an older tree configured with
# another compiler is configured afresh (CMake keeps the compiler of an
# existing cache), one configured for another build type is reconfigured.
KV_CC := CC=clang CXX=clang++
cc_stale = $(shell test -f $(1)/CMakeCache.txt && \
  ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' $(1)/CMakeCache.txt && echo FORCE)
# FORCE when folder $(1)'s cache holds another value than $(3) for $(2).
cache_stale = $(shell test -f $(1)/CMakeCache.txt && \
  ! grep -qx '$(2):[A-Z]*=$(3)' $(1)/CMakeCache.txt && echo FORCE)
FORCE:

# The plain build's type: optimised with debug information, as CI builds and
# tests it (BUILD_TYPE=Debug for a quicker unoptimised build while working).
# FUZZ_REPLAYS=OFF leaves the fuzz targets out (CI replays them under
# AddressSanitizer only).
BUILD_TYPE   ?= RelWithDebInfo
FUZZ_REPLAYS ?= ON

$(BUILD)/build.ninja: $(call cc_stale,$(BUILD)) $(call cache_stale,$(BUILD),CMAKE_BUILD_TYPE,$(BUILD_TYPE)) \
                      $(call cache_stale,$(BUILD),KV_FUZZ_REPLAYS,$(FUZZ_REPLAYS)) | deps
	$(if $(call cc_stale,$(BUILD)),rm -rf $(BUILD))
	$(KV_CC) cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKV_FUZZ_REPLAYS=$(FUZZ_REPLAYS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The walls: no include crosses a floor of layers.txt upwards or reaches
# another folder's private header, and the tree follows .clang-format.
check-walls: deps
	scripts/check-floors.py
	scripts/check-format.sh

# File-local names that would clash once the unity batches regroup (builds
# with -DKV_UNITY=OFF never show them). The batches are regenerated first, so
# sources added since the last configure are in them.
check-unity: configure
	cmake -S . -B $(BUILD) >/dev/null
	scripts/unity-clashes.py $(BUILD)

# Said before the build, not after it: a console or an SSH session without -X
# has no display for the program's window.
desktop:
	@[ -n "$$DISPLAY$$WAYLAND_DISPLAY$$QT_QPA_PLATFORM" ] || { echo "make run: no desktop to open a window on" \
	  "(neither DISPLAY nor WAYLAND_DISPLAY is set): run it from a desktop session, over 'ssh -X'," \
	  "or as 'xvfb-run make run'." >&2; exit 1; }

run: desktop build
	@scripts/run-newest.sh $(BUILD)/bin

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Everything the programs need, into PREFIX (under DESTDIR when given):
# modules in lib/kavren, programs linked from bin, desktop entries, icons and
# MIME types. Into the running system (no DESTDIR) the desktop's databases
# are brought up to date.
PREFIX  ?= /usr/local
DESTDIR ?=
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)
	$(if $(DESTDIR),,scripts/update-desktop.sh $(PREFIX))

# The programs as people use them: installed into a private root and driven
# on desktops of their own (acceptance/; its packages, scripts/deps-acceptance.txt,
# come with the rest).
test-acceptance: build
	acceptance/run.sh $(BUILD)

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer, unoptimised.
$(ASAN_BUILD)/build.ninja: $(call cc_stale,$(ASAN_BUILD)) | deps
	$(if $(call cc_stale,$(ASAN_BUILD)),rm -rf $(ASAN_BUILD))
	$(KV_CC) cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON

build-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# The leak check finds dynamic thread-local blocks through the thread's
# vector of them, as any heap block: with its own tracking of them, this
# compiler's sanitizer misreads this C library's blocks and crashes while it
# scans.
test-asan: build-asan
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/platform/testing/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 900

# The tests labelled "threaded" under ThreadSanitizer; only they and what they
# use are built. Races reported inside the uninstrumented Qt libraries are
# suppressed as platform/testing/tsan.supp says why; any other report fails
# the test.
$(TSAN_BUILD)/build.ninja: $(call cc_stale,$(TSAN_BUILD)) $(call cache_stale,$(TSAN_BUILD),CMAKE_BUILD_TYPE,Debug) | deps
	$(if $(call cc_stale,$(TSAN_BUILD)),rm -rf $(TSAN_BUILD))
	$(KV_CC) cmake -S . -B $(TSAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DKV_TSAN=ON

build-tsan: deps $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target kv_threaded_tests

test-tsan: build-tsan
	cd $(TSAN_BUILD) && TSAN_OPTIONS="second_deadlock_stack=1 suppressions=$(CURDIR)/platform/testing/tsan.supp" \
	  ctest --output-on-failure -j $(JOBS) --timeout 900 -L threaded

# Real fuzzing with libFuzzer (clang): the libraries carry coverage counters
# (-fsanitize=fuzzer-no-link) and ASan+UBSan; every target that
# fuzz/CMakeLists.txt lists is built (fuzz_all) and runs FUZZ_SECONDS on its
# seed corpus, FUZZ_JOBS targets at a time (fuzz/run.sh). Crash and hang
# inputs land in fuzz/regressions/<target>/, which `make test` replays.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS    ?= 2
fuzz: deps
	$(KV_CC) cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	  -DKV_SANITIZE=ON -DKV_FUZZ=ON -DBUILD_TESTING=OFF -DKV_BENCHMARKS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) fuzz/run.sh $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
