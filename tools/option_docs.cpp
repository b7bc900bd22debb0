// Writes what is said about the launcher's options from their rows in
// host/launcher/options.cpp:
//   option-docs --completion          the bash completion, on stdout
//   option-docs --write FILE...       each FILE's option tables made anew
//   option-docs --check FILE...       status 1, naming the file, where a
//                                     table is not the one the rows make
// `make docs` runs --write on README.md and host/README.md.
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host/launcher/option_docs.h"

namespace {

bool Read(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--completion") == 0) {
        fputs(host::CompletionScript().c_str(), stdout);
        return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
    }
    if (argc < 3 || (strcmp(argv[1], "--write") != 0 && strcmp(argv[1], "--check") != 0)) {
        fprintf(stderr, "usage: option-docs --completion | --write FILE... | --check FILE...\n");
        return 2;
    }
    const bool write = strcmp(argv[1], "--write") == 0;
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        std::string text, rewritten, error;
        if (!Read(argv[i], text)) {
            fprintf(stderr, "option-docs: cannot read %s\n", argv[i]);
            return 1;
        }
        if (!host::RewriteOptionTables(text, rewritten, error)) {
            fprintf(stderr, "option-docs: %s: %s\n", argv[i], error.c_str());
            return 1;
        }
        if (rewritten == text) continue;
        if (!write) {
            fprintf(stderr, "option-docs: %s: its option table is not the one the option rows make; run `make docs`\n",
                    argv[i]);
            status = 1;
            continue;
        }
        std::string temporary = std::string(argv[i]) + ".new";
        std::ofstream out(temporary, std::ios::binary);
        out << rewritten;
        out.close();
        if (!out || rename(temporary.c_str(), argv[i]) != 0) {
            fprintf(stderr, "option-docs: cannot write %s\n", argv[i]);
            remove(temporary.c_str());
            return 1;
        }
        printf("option-docs: wrote the option tables of %s\n", argv[i]);
    }
    return status;
}
