# Palette_Wave. `make run`, `make test` and the other targets install what
# they need that is missing first (deps/*.txt: each list says its targets).
.DEFAULT_GOAL := build
.PHONY: build run check test deps freestanding unit-tests docs bench bench-readme format clean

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
HOST_SRC := $(filter-out host/launcher/main.cpp host/launcher/plugin_shims.cpp,$(wildcard host/*/*.cpp))
TEST_SRC := $(wildcard tests/*.cpp)
BENCH_SRC := $(wildcard bench/*.cpp)

HOST_LIBS := -lpng
TEST_LIBS := -lgtest_main -lgtest -lpthread
BENCH_LIBS := -lbenchmark_main -lbenchmark -lpthread
# Further test steps: each a command that prints "N passed, N failed" last;
# what they need built besides the program and the unit tests.
TEST_STEPS := tools/check-user-flags tests/tools/run-tests-test.sh
# The suite builds the benchmarks as well, so that they cannot rot unseen.
TEST_BUILD := $(BUILD)/bench/benchmarks

# Each area may add its sources, libraries and test steps here.
-include mk/*.mk

objs = $(patsubst %.cpp,$(BUILD)/obj/%.o,$(1))
CORE_OBJ := $(call objs,$(CORE_SRC))
MACHINE_OBJ := $(call objs,$(MACHINE_SRC))
HOST_OBJ := $(call objs,$(HOST_SRC))
LIB_OBJ := $(CORE_OBJ) $(MACHINE_OBJ) $(HOST_OBJ)

# The window (SDL2) and the video encoder (FFmpeg) are plugins, loaded only
# when a window opens or a video is recorded (host/launcher/plugin.h), so
# that the program links neither library: each file of their rooms that
# includes those headers goes into its plugin, which the program's own
# symbols serve (-rdynamic). The tests, benchmarks and fuzzers link them in.
WINDOW_PLUGIN_SRC := host/window/window_plugin.cpp $(shell grep -l '^\#include <SDL' host/window/*.cpp)
VIDEO_PLUGIN_SRC := host/record/video_plugin.cpp $(shell grep -l '^\#include <libav' host/record/*.cpp)
WINDOW_PLUGIN := $(BUILD)/plugins/palwave-window.so
VIDEO_PLUGIN := $(BUILD)/plugins/palwave-video.so
PLUGINS := $(WINDOW_PLUGIN) $(VIDEO_PLUGIN)
PROGRAM_OBJ := $(call objs,host/launcher/main.cpp host/launcher/plugin_shims.cpp) \
  $(filter-out $(call objs,$(WINDOW_PLUGIN_SRC) $(VIDEO_PLUGIN_SRC)),$(LIB_OBJ))
PROGRAM_LIBS = $(filter-out $(WINDOW_LIBS) $(VIDEO_LIBS),$(HOST_LIBS)) -ldl
pic = $(patsubst %.cpp,$(BUILD)/pic/%.o,$(1))

build: $(BUILD)/palwave $(PLUGINS)

$(BUILD)/palwave: $(PROGRAM_OBJ)
	$(CXX) $(LINK_FLAGS) -rdynamic -o $@ $^ $(PROGRAM_LIBS)

# -Bsymbolic-functions: a plugin's calls to its own functions stay in it,
# where the program has a function of the same name (its side of the call).
$(WINDOW_PLUGIN): $(call pic,$(WINDOW_PLUGIN_SRC))
	@mkdir -p $(dir $@)
	$(CXX) $(LINK_FLAGS) -shared -Wl,-Bsymbolic-functions -o $@ $^ $(WINDOW_LIBS)
$(VIDEO_PLUGIN): $(call pic,$(VIDEO_PLUGIN_SRC))
	@mkdir -p $(dir $@)
	$(CXX) $(LINK_FLAGS) -shared -Wl,-Bsymbolic-functions -o $@ $^ $(VIDEO_LIBS)

$(BUILD)/obj/%.o: %.cpp
	@mkdir -p $(dir $@)
	$(CXX) $(COMPILE_FLAGS) -MMD -MP -c $< -o $@

$(BUILD)/pic/%.o: %.cpp
	@mkdir -p $(dir $@)
	$(CXX) $(COMPILE_FLAGS) -fPIC -MMD -MP -c $< -o $@

-include $(shell find $(BUILD)/obj $(BUILD)/pic -name '*.d' 2>/dev/null)

# Every core file must build with nothing but the compiler's own integer
# headers, no exceptions, no RTTI and no floating-point registers, and may
# call nothing outside the machine seam and the byte-copy routines. With it,
# each room of host/ is checked to include only the rooms it may
# (tools/check-rooms).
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
	@tools/check-rooms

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

# Every table of bench/README.md measured anew by its own command
# (bench/update-readme): the benchmarks, and the displays beside DOSBox
# under their own Xvfb and tmux.
bench-readme:
	@tools/install-deps deps/bench.txt deps/bench-build.txt deps/dos-test.txt deps/test.txt
	@$(MAKE) --no-print-directory -j6 build $(BUILD)/bench/benchmarks dos-build
	bench/update-readme

# Lays out every C++ file as .clang-format says.
format:
	@tools/install-deps --for format
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i

clean:
	rm -rf $(BUILD)
