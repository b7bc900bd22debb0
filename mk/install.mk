# `make install` and `make uninstall` (PREFIX, default /usr/local, and
# DESTDIR): the program and its plugins (lib/palwave/, where the program
# looks for them: host/launcher/plugin.h), its manual pages, bash completion, desktop entry
# and icons, the web page with palwave-serve, the DOS program and the
# licence notices. The installed program needs nothing from this tree.
# `make install-files` builds all of it without installing.
.PHONY: install uninstall install-files install-test

PREFIX ?= /usr/local
DESTDIR ?=
# Given on make's command line, they would go into every recipe's
# environment, and make expands a value to put it there: nothing needs them
# there (install-tree takes them as words), and a $(...) in them runs nothing.
unexport PREFIX DESTDIR
SHARE_BUILD := $(BUILD)/share

MAN_PAGE := $(SHARE_BUILD)/palwave.1
SERVE_MAN := $(SHARE_BUILD)/palwave-serve.1
SERVE_SCRIPT := data/palwave-serve
COMPLETION := $(SHARE_BUILD)/palwave.bash
ICON_SIZES := 16 32 48 64 128 256
ICON_DIR := $(SHARE_BUILD)/icons
ICON_STAMP := $(ICON_DIR)/made
MAKE_ICONS := $(BUILD)/tools/make-icons

# The manual page: --help and --version as the program prints them, with
# the sections --help has no room for (data/palwave.h2m).
$(MAN_PAGE): $(BUILD)/palwave data/palwave.h2m tools/man-tidy
	@mkdir -p $(dir $@)
	SOURCE_DATE_EPOCH=$${SOURCE_DATE_EPOCH:-$(RELEASE_EPOCH)} \
	  help2man --no-info --include=data/palwave.h2m --output=$@.new $(BUILD)/palwave
	tools/man-tidy $@.new $(RELEASE_DATE)
	mv $@.new $@

$(SERVE_MAN): data/palwave-serve.1 debian/changelog tools/man-tidy
	@mkdir -p $(dir $@)
	sed 's/@VERSION@/$(VERSION)/g' $< >$@.new
	tools/man-tidy $@.new $(RELEASE_DATE)
	mv $@.new $@

$(COMPLETION): $(BUILD)/tools/option-docs
	@mkdir -p $(dir $@)
	$(BUILD)/tools/option-docs --completion >$@.new
	mv $@.new $@

$(MAKE_ICONS): tools/make_icons.cpp
	@mkdir -p $(dir $@)
	$(CXX) $(COMPILE_FLAGS) $(LDFLAGS) -o $@ $< -lpng

# The icons are the program's own picture: the frame of its first minute in
# which the emblem is brightest, cut to the emblem.
ICON_FRAMES := $(shell seq 20 20 4000)
$(ICON_STAMP): $(BUILD)/palwave $(MAKE_ICONS)
	rm -rf $(ICON_DIR) $(SHARE_BUILD)/icon-frames
	@mkdir -p $(SHARE_BUILD)/icon-frames
	@$(BUILD)/palwave --display=none --time=12:00:00 \
	  $(foreach f,$(ICON_FRAMES),--snapshot=$(f):$(SHARE_BUILD)/icon-frames/$(f).png) D60
	$(MAKE_ICONS) $(ICON_DIR) $(shell echo $(ICON_SIZES) | tr ' ' ,) $(SHARE_BUILD)/icon-frames/*.png
	rm -rf $(SHARE_BUILD)/icon-frames
	touch $@

# SOURCE:PATH:MODE, PATH below PREFIX: one list for install and uninstall.
INSTALL_LIST = \
  $(BUILD)/palwave:bin/palwave:755 \
  $(BUILD)/plugins/palwave-window.so:lib/palwave/palwave-window.so:644 \
  $(BUILD)/plugins/palwave-video.so:lib/palwave/palwave-video.so:644 \
  $(SERVE_SCRIPT):bin/palwave-serve:755 \
  $(MAN_PAGE):share/man/man1/palwave.1:644 \
  $(SERVE_MAN):share/man/man1/palwave-serve.1:644 \
  $(COMPLETION):share/bash-completion/completions/palwave:644 \
  data/palwave.desktop:share/applications/palwave.desktop:644 \
  $(foreach n,$(ICON_SIZES),$(ICON_DIR)/$(n)x$(n)/apps/palwave.png:share/icons/hicolor/$(n)x$(n)/apps/palwave.png:644) \
  $(WEB_BUILD)/index.html:share/palwave/web/index.html:644 \
  $(WEB_BUILD)/page.js:share/palwave/web/page.js:644 \
  $(WEB_BUILD)/palwave.js:share/palwave/web/palwave.js:644 \
  $(WEB_BUILD)/palwave.wasm:share/palwave/web/palwave.wasm:644 \
  web/serve.js:share/palwave/serve.js:644 \
  $(DOS_COM):share/palwave/dos/PALWAVE.COM:644 \
  $(if $(filter no,$(INSTALL_LICENCES)),,LICENSE:share/doc/palwave/LICENSE:644 \
    host/screen/font-LICENSE.txt:share/doc/palwave/font-LICENSE.txt:644)

# What the installed files are made of.
install-files: $(BUILD)/palwave $(BUILD)/plugins/palwave-window.so $(BUILD)/plugins/palwave-video.so $(MAN_PAGE) $(SERVE_MAN) $(COMPLETION) $(ICON_STAMP) \
  web-build dos-build

# What install-tree is given, each as one word of the shell whatever it
# holds: DESTDIR and PREFIX as they were typed (a $ in them is not make's),
# in single quotes, a quote in them written '\''.
quote_word = '$(subst ','\'',$(1))'
INSTALL_TREE_ARGS = $(call quote_word,$(value DESTDIR)) $(call quote_word,$(value PREFIX)) \
  $(foreach entry,$(INSTALL_LIST),$(call quote_word,$(entry)))

install:
	@tools/install-deps --for install
	@$(MAKE) --no-print-directory -j$(NPROC) install-files
	tools/install-tree install $(INSTALL_TREE_ARGS)

uninstall:
	tools/install-tree uninstall $(INSTALL_TREE_ARGS)

# Installs into a folder of its own and checks what is there: the manual
# page against --help, the completion, the desktop entry, the icons, the
# installed program run from there; then that uninstall empties it.
install-test:
	@tests/install/install-test.sh

TEST_STEPS += 'env -u MAKEFLAGS $(MAKE) --no-print-directory install-test'
