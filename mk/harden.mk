# Hardening: libFuzzer targets, the test suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, a headless run under valgrind, the long run.
#
#   make fuzz            each fuzz target for FUZZ_SECONDS (default 60)
#   make fuzz-merge      fold what `make fuzz` found into fuzz/corpus/
#   make soak            24 hours of machine time, checked as it goes
#   make test            (through TEST_STEPS) every target over its saved
#                        corpus, the sanitizer suite, memcheck, a short soak
.PHONY: fuzz fuzz-build fuzz-merge soak harden-corpus harden-sanitizers harden-memcheck harden-soak-short clean-harden

# Some rules below name objects of the other areas, which are only all known
# once every fragment is read.
.SECONDEXPANSION:

NPROC := $(shell nproc 2>/dev/null || echo 2)

# ---------------------------------------------------------------------------
# Fuzz targets: one per fuzz/*.cpp, built with clang into build-fuzz/.
# ---------------------------------------------------------------------------
FUZZ_BUILD ?= build-fuzz
FUZZ_CXX ?= clang++
FUZZ_SECONDS ?= 60
FUZZ_SANITIZE := -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
FUZZ_CXXFLAGS := -std=c++17 -O1 -g $(FUZZ_SANITIZE) -fsanitize=fuzzer-no-link -Wall -Wextra -I.
FUZZ_TARGETS := $(basename $(notdir $(wildcard fuzz/*.cpp)))
FUZZ_BINS := $(addprefix $(FUZZ_BUILD)/fuzz/,$(FUZZ_TARGETS))
FUZZ_LIB_OBJ = $(patsubst %.cpp,$(FUZZ_BUILD)/obj/%.o,$(CORE_SRC) $(MACHINE_SRC) $(HOST_SRC))

$(FUZZ_BUILD)/obj/%.o: %.cpp
	@mkdir -p $(dir $@)
	$(FUZZ_CXX) $(FUZZ_CXXFLAGS) -MMD -MP -c $< -o $@

$(FUZZ_BUILD)/fuzz/%: $(FUZZ_BUILD)/obj/fuzz/%.o $$(FUZZ_LIB_OBJ)
	@mkdir -p $(dir $@)
	$(FUZZ_CXX) $(FUZZ_SANITIZE) -fsanitize=fuzzer -o $@ $^ $(HOST_LIBS) $(FUZZ_LIBS)

# The command-tail target explores the parser (the command tail and the
# Settings): the drawing, the palette and the emulated PC that it also runs
# are built without coverage, so that their paths neither slow it down nor
# count as new finds. They keep the sanitizers.
FUZZ_UNCOVERED_CXXFLAGS := $(filter-out -fsanitize=fuzzer-no-link,$(FUZZ_CXXFLAGS))
FUZZ_TAIL_COVERED := app/options.cpp platform/dos_services.cpp
FUZZ_TAIL_OBJ = $(patsubst %.cpp,$(FUZZ_BUILD)/obj/%.o,$(FUZZ_TAIL_COVERED)) \
  $(patsubst %.cpp,$(FUZZ_BUILD)/uncovered/%.o,$(filter-out $(FUZZ_TAIL_COVERED),$(CORE_SRC) $(MACHINE_SRC) $(HOST_SRC)))

$(FUZZ_BUILD)/uncovered/%.o: %.cpp
	@mkdir -p $(dir $@)
	$(FUZZ_CXX) $(FUZZ_UNCOVERED_CXXFLAGS) -MMD -MP -c $< -o $@

$(FUZZ_BUILD)/fuzz/command_tail: $(FUZZ_BUILD)/obj/fuzz/command_tail.o $$(FUZZ_TAIL_OBJ)
	@mkdir -p $(dir $@)
	$(FUZZ_CXX) $(FUZZ_SANITIZE) -fsanitize=fuzzer -o $@ $^ $(HOST_LIBS)

# Built through the pattern rules above, yet no passing intermediates.
.PRECIOUS: $(FUZZ_BUILD)/obj/%.o $(FUZZ_BUILD)/uncovered/%.o $(FUZZ_BUILD)/fuzz/%

-include $(shell find $(FUZZ_BUILD)/obj $(FUZZ_BUILD)/uncovered -name '*.d' 2>/dev/null)

fuzz-build: $(FUZZ_BINS)

fuzz:
	@tools/install-deps --for fuzz
	@$(MAKE) --no-print-directory -j$(NPROC) fuzz-build
	@fuzz/harden-step fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

fuzz-merge:
	@$(MAKE) --no-print-directory -j$(NPROC) fuzz-build
	@fuzz/harden-step merge $(FUZZ_BUILD) $(FUZZ_TARGETS)

harden-corpus:
	@$(MAKE) --no-print-directory -j$(NPROC) fuzz-build
	@fuzz/harden-step corpus $(FUZZ_BUILD) $(FUZZ_TARGETS)

# ---------------------------------------------------------------------------
# The unit tests (and the launcher they start, with its plugins) under the
# sanitizers, in a build folder of their own.
# ---------------------------------------------------------------------------
ASAN_BUILD ?= build-asan
ASAN_OPT := -O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer

harden-sanitizers:
	@$(MAKE) --no-print-directory -j$(NPROC) BUILD=$(ASAN_BUILD) OPT='$(ASAN_OPT)' \
	  LDFLAGS='-fsanitize=address,undefined' $(ASAN_BUILD)/palwave $(ASAN_BUILD)/plugins/palwave-window.so \
	  $(ASAN_BUILD)/plugins/palwave-video.so $(ASAN_BUILD)/tests/unit-tests
	@fuzz/harden-step sanitizers $(ASAN_BUILD)/tests/unit-tests

harden-memcheck: $(BUILD)/palwave
	@fuzz/harden-step memcheck $(BUILD)/palwave

# ---------------------------------------------------------------------------
# The long run: its own program, not one of the benchmarks.
# ---------------------------------------------------------------------------
BENCH_SRC := $(filter-out bench/soak.cpp,$(BENCH_SRC))
SOAK := $(BUILD)/bench/soak
SOAK_HOURS ?= 24

$(SOAK): $(BUILD)/obj/bench/soak.o $(BUILD)/obj/tests/soak_run.o $$(LIB_OBJ)
	@mkdir -p $(dir $@)
	$(CXX) $(LINK_FLAGS) -o $@ $^ $(HOST_LIBS)

soak:
	@tools/install-deps --for run
	@$(MAKE) --no-print-directory $(SOAK)
	$(SOAK) --hours=$(SOAK_HOURS)

# A quarter of an hour of machine time: some sixty cycles.
harden-soak-short:
	@$(MAKE) --no-print-directory $(SOAK)
	@$(SOAK) --hours=0.25

TEST_STEPS += '$(MAKE) --no-print-directory harden-corpus'
TEST_STEPS += '$(MAKE) --no-print-directory harden-sanitizers'
TEST_STEPS += '$(MAKE) --no-print-directory harden-memcheck'
TEST_STEPS += '$(MAKE) --no-print-directory harden-soak-short'

# `make clean` takes the hardening build folders too.
clean: clean-harden
clean-harden:
	rm -rf $(FUZZ_BUILD) $(ASAN_BUILD)
