# The program as a web page: `make web` builds $(WEB_BUILD)/ with index.html,
# page.js (the page's own script), palwave.js and palwave.wasm; `make serve`
# serves it on 127.0.0.1.
.PHONY: web web-build serve web-test serve-test recordings-test web-cpu web-clean

WEB_BUILD ?= build-web
EMXX ?= em++
# Debian's emscripten needs its JavaScript tools' modules from here; its
# packaged cache is used as it is (no ports: they would need the network).
WEB_ENV := NODE_PATH=/usr/share/nodejs
WEB_CXXFLAGS := -O2 -std=c++17 -Wall -Wextra -I. -fexceptions
# The program's waits are blocking calls: ASYNCIFY lets them give the
# browser back control. Exceptions (the program's exit, a stopped run) are
# the JavaScript-based kind, which ASYNCIFY can unwind and rewind.
WEB_LDFLAGS := -O2 -fexceptions -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 \
  -sENVIRONMENT=web --no-entry -sEXPORTED_FUNCTIONS=_WebRun,_WebCheck -sEXPORTED_RUNTIME_METHODS=ccall \
  -sALLOW_MEMORY_GROWTH=0 -sINITIAL_MEMORY=16777216 --pre-js web/bridge.js

# The launcher options, key mapping, font and screen rendering are the
# window's own (nothing here calls its PNG encoder, which is not linked).
WEB_SRC = $(CORE_SRC) $(MACHINE_SRC) host/launcher/options.cpp host/launcher/version.cpp host/launcher/time_spec.cpp host/screen/picture_aspect.cpp \
  host/record/recording_format.cpp host/screen/keymap.cpp $(wildcard host/screen/font*.cpp) host/screen/text_picture.cpp host/screen/screen.cpp \
  host/screen/watch_state.cpp host/launcher/program_run.cpp host/launcher/session.cpp host/files/utf8.cpp host/files/write_all.cpp host/files/files.cpp host/terminal/terminal_questions.cpp $(wildcard web/*.cpp)
# Objects stay out of $(WEB_BUILD), which holds only what is served.
WEB_OBJ_DIR := $(BUILD)/web-obj
WEB_OBJ = $(patsubst %.cpp,$(WEB_OBJ_DIR)/%.o,$(WEB_SRC))

web:
	@tools/install-deps --for web
	@$(MAKE) --no-print-directory web-build

web-build: $(WEB_BUILD)/index.html $(WEB_BUILD)/page.js $(WEB_BUILD)/palwave.js

$(WEB_BUILD)/palwave.js: $(WEB_OBJ) web/bridge.js
	@mkdir -p $(dir $@)
	$(WEB_ENV) $(EMXX) $(WEB_LDFLAGS) -o $@ $(WEB_OBJ)

$(WEB_OBJ_DIR)/%.o: %.cpp
	@mkdir -p $(dir $@)
	$(WEB_ENV) $(EMXX) $(WEB_CXXFLAGS) -MMD -MP -c $< -o $@

$(WEB_BUILD)/index.html: web/index.html debian/changelog
	@mkdir -p $(dir $@)
	sed 's/@VERSION@/$(VERSION)/g' $< >$@

$(WEB_BUILD)/page.js: web/page.js
	@mkdir -p $(dir $@)
	cp $< $@

-include $(shell find $(WEB_OBJ_DIR) -name '*.d' 2>/dev/null)

WEB_PORT ?= 8080
serve: web
	node web/serve.js $(WEB_BUILD) $(WEB_PORT)

# The browser test: Debian's chromium driven by playwright-core; compares
# the page with the native program's snapshots of the same frames.
web-test: web $(BUILD)/palwave
	@tools/install-deps --for web-test
	@[ -d tests/web/node_modules ] || (cd tests/web && npm ci --no-audit --no-fund)
	node tests/web/page_test.js $(WEB_BUILD) $(BUILD)/palwave

# The page's server under hostile requests, raw and from a browser page.
serve-test: web
	@tools/install-deps --for web-test
	@[ -d tests/web/node_modules ] || (cd tests/web && npm ci --no-audit --no-fund)
	node tests/web/serve_test.js $(WEB_BUILD)

# The recording formats offered for the web, played in chromium and
# compared with the frames FFmpeg decodes from the same files.
recordings-test: $(BUILD)/palwave
	@tools/install-deps --for web-test
	@tools/install-deps --for recordings-test
	@[ -d tests/web/node_modules ] || (cd tests/web && npm ci --no-audit --no-fund)
	node tests/web/recordings_in_chromium.js $(BUILD)/palwave

# Run from tools/run-tests, outside this make's jobserver: its own -j.
TEST_STEPS += 'env -u MAKEFLAGS $(MAKE) --no-print-directory -j$(shell nproc) web-test'
TEST_STEPS += 'env -u MAKEFLAGS $(MAKE) --no-print-directory serve-test'
TEST_STEPS += 'env -u MAKEFLAGS $(MAKE) --no-print-directory recordings-test'

# The glue's browser-free parts are tested natively with the unit tests.
TEST_SRC += tests/web/web_glue_test.cpp web/screen_image.cpp web/dom_keys.cpp

# CPU use of the page while it animates, beside a bare page that only puts
# a moving picture on a canvas (headless chromium, 10 s, started together).
web-cpu: web
	@[ -d tests/web/node_modules ] || (cd tests/web && npm ci --no-audit --no-fund)
	node tests/web/measure_cpu.js $(WEB_BUILD) 10 D

clean: web-clean
web-clean:
	rm -rf $(WEB_BUILD)
