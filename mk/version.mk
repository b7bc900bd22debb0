# The one version number: the newest entry of debian/changelog (the
# package's own), for `palwave --version`, the manual page and the web page.
VERSION := $(shell sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' debian/changelog)
# The date of that entry, for what is dated by its release (the manual page).
RELEASE_EPOCH := $(shell date -d "$$(sed -n 's/^ -- .*>  //p' debian/changelog | head -n1)" +%s 2>/dev/null)
RELEASE_DATE := $(shell date -u -d @$(RELEASE_EPOCH) +%Y-%m-%d 2>/dev/null)
VERSION_DEFINE = -DPALWAVE_VERSION='"$(VERSION)"'

# host/launcher/version.cpp in every build folder that compiles it.
%/host/launcher/version.o: BUILD_CPPFLAGS += $(VERSION_DEFINE)
%/host/launcher/version.o: WEB_CXXFLAGS += $(VERSION_DEFINE)
%/host/launcher/version.o: FUZZ_CXXFLAGS += $(VERSION_DEFINE)
%/host/launcher/version.o: FUZZ_UNCOVERED_CXXFLAGS += $(VERSION_DEFINE)
$(foreach dir,$(BUILD)/obj $(BUILD)/web-obj build-fuzz/obj build-fuzz/uncovered,$(dir)/host/launcher/version.o): debian/changelog
