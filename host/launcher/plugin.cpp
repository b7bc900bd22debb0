/*
 * Finds a plugin's shared object in one of two folders, opens it once, and turns a failure into
 * one line that a user can act on. PluginSymbol walks the folders of PluginFolders and opens the
 * first file found there. When dlopen fails, PluginProblem words its reason and asks
 * PackageOfSoname which package to name. Handles stay in a map inside PluginSymbol, so later calls
 * go straight to dlsym.
 */
#include "host/launcher/plugin.h"

#include <ctype.h>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <map>

namespace host {

std::vector<std::string> PluginFolders() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string folder = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
    // Without a slash rfind gives npos, and npos + 1 is 0, so a failed readlink leaves the folder
    // empty and the relative paths below are used.
    folder = folder.substr(0, folder.rfind('/') + 1);
    if (folder.empty()) return {"./plugins/", "../lib/palwave/"};
    // /usr/bin/ -> /usr/lib/palwave/
    std::string parent = folder.substr(0, folder.rfind('/', folder.size() - 2) + 1);
    return {folder + "plugins/", (parent.empty() ? folder + "../" : parent) + "lib/palwave/"};
}

std::string PackageOfSoname(const std::string& soname) {
    const size_t so = soname.find(".so.");
    // An empty name has to be turned away here, as package.back() below needs at least one
    // character.
    if (so == std::string::npos || so == 0 || so + 4 == soname.size()) return "";
    std::string name = soname.substr(0, so), version = soname.substr(so + 4);
    for (char c : version)
        if (!isdigit(static_cast<unsigned char>(c)) && c != '.') return "";
    std::string package;
    for (char c : name) package += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    // A name that ends in a digit takes a hyphen before the version.
    if (isdigit(static_cast<unsigned char>(package.back()))) package += '-';
    return package + version;
}

std::string PluginProblem(const std::string& plugin, const std::string& reason) {
    // "libSDL2-2.0.so.0: cannot open shared object file: No such file or directory"
    const std::string missing = ": cannot open shared object file";
    // The library before this text may be one that the plugin links to, not the plugin itself.
    const size_t at = reason.find(missing);
    if (at != std::string::npos) {
        std::string library = reason.substr(0, at);
        library = library.substr(library.rfind('/') + 1);
        std::string package = PackageOfSoname(library);
        return plugin + " needs " + library + ", which is not installed" +
               (package.empty() ? "" : ": install the package " + package);
    }
    return plugin + " could not be loaded (" + reason + "): reinstall palwave, or build it anew with make";
}

void* PluginSymbol(const char* file, const char* symbol, std::string& error) {
    static std::map<std::string, void*> loaded;
    // A new file gets a null entry; a failed load leaves it null, so the next call searches again.
    void*& handle = loaded[file];
    if (!handle) {
        std::string looked;
        for (const std::string& folder : PluginFolders()) {
            const std::string path = folder + file;
            if (access(path.c_str(), F_OK) != 0) {
                looked += (looked.empty() ? "" : " nor ") + folder;
                continue;
            }
            // RTLD_NOW makes an unresolved function fail here, with a reason to report, not at its
            // first call.
            handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char* reason = dlerror();
                error = PluginProblem(file, reason ? reason : "no reason given");
                // A file that is there but does not load ends the search: the second folder is not
                // tried.
                return nullptr;
            }
            break;
        }
        if (!handle) {
            error = std::string("its plugin ") + file + " is in neither " + looked +
                    " (build it with make, or reinstall palwave)";
            return nullptr;
        }
    }
    void* address = dlsym(handle, symbol);
    if (!address) error = std::string(file) + " has no " + symbol + ": it is not this palwave's (reinstall palwave)";
    return address;
}

}  // namespace host
