// The plugins' messages: what is missing and what to install.
#include <gtest/gtest.h>

#include "host/launcher/plugin.h"

namespace {

TEST(Plugins, ALibrarysPackageFollowsDebiansNamingRule) {
    const struct {
        const char* soname;
        const char* package;
    } cases[] = {
        {"libSDL2-2.0.so.0", "libsdl2-2.0-0"},
        {"libavcodec.so.59", "libavcodec59"},
        {"libavformat.so.59", "libavformat59"},
        {"libpng16.so.16", "libpng16-16"},
        {"libtinfo.so.6", "libtinfo6"},
        {"libfoo.so.1.2", "libfoo1.2"},
        {"libfoo.so", ""},
        {"libfoo.so.", ""},
        {"libfoo.so.x1", ""},
        {".so.1", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(host::PackageOfSoname(c.soname), c.package) << c.soname;
}

TEST(Plugins, AMissingLibraryIsNamedWithItsPackage) {
    const std::string missing = host::PluginProblem("palwave-window.so",
                                                    "libSDL2-2.0.so.0: cannot open shared object file: No such file or "
                                                    "directory");
    EXPECT_EQ(missing,
              "palwave-window.so needs libSDL2-2.0.so.0, which is not installed: install the package "
              "libsdl2-2.0-0");
    // A path in the reason: the library's own name.
    EXPECT_NE(host::PluginProblem("p.so", "/opt/x/libavutil.so.57: cannot open shared object file: No such file")
                  .find("needs libavutil.so.57, which is not installed: install the package libavutil57"),
              std::string::npos);
    // Anything else: the plugin does not fit, and the reason is kept.
    const std::string other = host::PluginProblem("palwave-video.so", "undefined symbol: _ZN4host3FooEv");
    EXPECT_NE(other.find("undefined symbol: _ZN4host3FooEv"), std::string::npos) << other;
    EXPECT_NE(other.find("reinstall palwave"), std::string::npos) << other;
    for (const std::string& line : {missing, other}) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

TEST(Plugins, AreLookedForBesideTheProgramThenWhereItIsInstalled) {
    const std::vector<std::string> folders = host::PluginFolders();
    ASSERT_EQ(folders.size(), 2u);
    // The test program's folder: build/tests/.
    EXPECT_EQ(folders[0].substr(folders[0].size() - 15), "/tests/plugins/") << folders[0];
    EXPECT_EQ(folders[1], folders[0].substr(0, folders[0].size() - 14) + "lib/palwave/") << folders[1];
    std::string error;
    EXPECT_EQ(host::PluginSymbol("palwave-none.so", "entry", error), nullptr);
    EXPECT_NE(error.find("palwave-none.so is in neither " + folders[0] + " nor " + folders[1]), std::string::npos)
        << error;
}

}  // namespace
