# Palette_Wave. `make run`, `make test` and the other targets install what
# they need that is missing first (deps/*.txt: each list says its targets).
.DEFAULT_GOAL := build
.PHONY: build run check test deps freestanding unit-tests docs bench format clean

CXX ?= g++
BUILD ?= build
# The user's flags (make CXXFLAGS=... CPPFLAGS=... LDFLAGS=...) come after
# the ones the build needs, never in their place.
OPT ?= -O2
CXXFLAGS ?= $(OPT) -g
CPPFLAGS ?=
LDFLAGS ?=
BUILD_CPPFLAGS := -I.
BUILD_CXXFLAGS := -std=c++17 -Wall -Wextra
COMPILE_FLAGS = $(BUILD_CPPFLAGS) $(CPPFLAGS) $(BUILD_CXXFLAGS) $(CXXFLAGS)
LINK_FLAGS = $(BUILD_CXXFLAGS) $(CXXFLAGS) $(LDFLAGS)

# The core: the demonstration itself, freestanding.
CORE_SRC := $(wildcard app/*.cpp draw/*.cpp palette/*.cpp platform/*.cpp)
# The emulated PC and the Linux program around it.
MACHINE_SRC := $(wildcard machine/*.cpp)
HOST_SRC := $(filter-out host/launcher/main.cpp,$(wildcard host/*/*.cpp))
TEST_SRC := $(wildcard tests/*.cpp)
BENCH_SRC := $(wildcard bench/*.cpp)

HOST_LIBS := -lpng
TEST_LIBS := -lgtest_main -lgtest -lpthread
BENCH_LIBS := -lbenchmark_main -lbenchmark -lpthread
# Further test steps: each a command that prints "N passed, N failed" last;
# what they need built besides the program and the unit tests.
TEST_STEPS := tools/check-user-flags
# The suite builds the benchmarks as well, so that they cannot rot unseen.
TEST_BUILD := $(BUILD)/bench/benchmarks

# Each area may add its sources, libraries and test steps here.
-include mk/*.mk

objs = $(patsubst %.cpp,$(BUILD)/obj/%.o,$(1))
CORE_OBJ := $(call objs,$(CORE_SRC))
MACHINE_OBJ := $(call objs,$(MACHINE_SRC))
HOST_OBJ := $(call objs,$(HOST_SRC))
LIB_OBJ := $(CORE_OBJ) $(MACHINE_OBJ) $(HOST_OBJ)

build: $(BUILD)/palwave

$(BUILD)/palwave: $(call objs,host/launcher/main.cpp) $(LIB_OBJ)
	$(CXX) $(LINK_FLAGS) -o $@ $^ $(HOST_LIBS)

$(BUILD)/obj/%.o: %.cpp
	@mkdir -p $(dir $@)
	$(CXX) $(COMPILE_FLAGS) -MMD -MP -c $< -o $@

-include $(shell find $(BUILD)/obj -name '*.d' 2>/dev/null)

# Every core file must build with nothing but the compiler's own integer
# headers, no exceptions, no RTTI and no floating-point registers, and may
# call nothing outside the machine seam and the byte-copy routines.
FREE_FLAGS := -std=c++17 -O2 -ffreestanding -fno-exceptions -fno-rtti \
  -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector \
  -mgeneral-regs-only -nostdinc -isystem $(shell $(CXX) -print-file-name=include 2>/dev/null) \
  -Wall -Wextra -Werror -I.
FREE_OBJ := $(patsubst %.cpp,$(BUILD)/free/%.o,$(CORE_SRC))
$(BUILD)/free/%.o: %.cpp
	@mkdir -p $(dir $@)
	$(CXX) $(FREE_FLAGS) -c $< -o $@
freestanding: $(FREE_OBJ)
	@tools/check-freestanding $(FREE_OBJ)

UNIT_TESTS := $(BUILD)/tests/unit-tests
$(UNIT_TESTS): $(call objs,$(TEST_SRC)) $(LIB_OBJ)
	@mkdir -p $(dir $@)
	$(CXX) $(LINK_FLAGS) -o $@ $^ $(HOST_LIBS) $(TEST_LIBS)
unit-tests: $(UNIT_TESTS)

# What is written about the options, made from their rows: the READMEs'
# tables (`make docs`; a unit test says when they differ) and the
# completion (mk/install.mk). --help and the manual page follow the rows.
OPTION_DOCS := $(BUILD)/tools/option-docs
OPTION_DOC_FILES := README.md host/README.md
$(OPTION_DOCS): $(call objs,tools/option_docs.cpp) $(LIB_OBJ)
	@mkdir -p $(dir $@)
	$(CXX) $(LINK_FLAGS) -o $@ $^ $(HOST_LIBS)
docs: $(OPTION_DOCS)
	$(OPTION_DOCS) --write $(OPTION_DOC_FILES)
# The unit test that compares them reads them from this tree.
$(BUILD)/obj/tests/option_docs_test.o: BUILD_CPPFLAGS += -DPALWAVE_SOURCE_DIR='"$(CURDIR)"'

# Everything any target needs.
deps:
	@tools/install-deps --for all

run:
	@tools/install-deps --for run
	@$(MAKE) --no-print-directory -j$(shell nproc) build
	$(BUILD)/palwave $(ARGS)

# The loop to run after each change: the program, the unit tests (in
# parallel shards, tools/run-unit-tests) and the freestanding check, with
# the base packages only. `make test` is the whole suite.
check:
	@tools/install-deps --for check
	@$(MAKE) --no-print-directory -j$(shell nproc) build unit-tests freestanding
	@tools/run-unit-tests $(UNIT_TESTS)

test:
	@tools/install-deps --for test
	@$(MAKE) --no-print-directory -j$(shell nproc) build unit-tests freestanding $(TEST_BUILD)
	@tools/run-tests $(UNIT_TESTS) -- $(TEST_STEPS)

$(BUILD)/bench/benchmarks: $(call objs,$(BENCH_SRC)) $(LIB_OBJ)
	@mkdir -p $(dir $@)
	$(CXX) $(LINK_FLAGS) -o $@ $^ $(HOST_LIBS) $(BENCH_LIBS)
bench:
	@tools/install-deps --for bench
	@$(MAKE) --no-print-directory $(BUILD)/bench/benchmarks $(BUILD)/palwave
	$(BUILD)/bench/benchmarks

# Lays out every C++ file as .clang-format says.
format:
	@tools/install-deps --for format
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i

clean:
	rm -rf $(BUILD)
