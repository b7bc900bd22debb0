#include "host/launcher/option_docs.h"

#include "host/launcher/options.h"

namespace host {

namespace {

// A Markdown cell: a bar would end it.
std::string Cell(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

std::string Joined(const std::vector<std::string>& words, const char* between) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) out += (i ? between : "") + words[i];
    return out;
}

const char kTableBegin[] = "<!-- option table: ";
const char kTableEnd[] = "<!-- end of option table -->";

}  // namespace

const std::vector<std::string>& CommonOptions() {
    static const std::vector<std::string> names = {
        "--display",      "--scale",    "--fullscreen", "--clock",         "--speed",       "--start-at",
        "--keys",         "--snapshot", "--record",     "--record-format", "--record-from", "--record-for",
        "--record-cycle", "--aspect",   "--trace",      "--state",         "--limit",       "--bus",
    };
    return names;
}

std::string OptionTable(const std::vector<std::string>& only) {
    std::string table = "| option | meaning |\n|---|---|\n";
    for (const OptionDoc& doc : OptionDocs()) {
        bool shown = only.empty();
        for (const std::string& name : only) shown = shown || name == doc.name;
        if (!shown) continue;
        std::string form = doc.shortForm.empty() ? "" : "`" + doc.shortForm + "`, ";
        form += "`" + doc.name + (doc.value.empty() ? "" : "=" + doc.value) + "`";
        table += "| " + Cell(form) + " | " + Cell(doc.help) + " |\n";
    }
    return table;
}

bool RewriteOptionTables(const std::string& text, std::string& rewritten, std::string& error) {
    std::vector<OptionDoc> docs = OptionDocs();
    for (const std::string& name : CommonOptions()) {
        bool found = false;
        for (const OptionDoc& doc : docs) found = found || doc.name == name;
        if (!found) {
            error = "the common option " + name + " is no row of the option table";
            return false;
        }
    }
    rewritten.clear();
    size_t pos = 0;
    int tables = 0;
    for (;;) {
        size_t begin = text.find(kTableBegin, pos);
        if (begin == std::string::npos) break;
        size_t lineEnd = text.find('\n', begin);
        if (lineEnd == std::string::npos) {
            error = "the marker of an option table ends the file";
            return false;
        }
        std::string kind = text.substr(begin + sizeof(kTableBegin) - 1);
        kind = kind.substr(0, kind.find_first_of(" ;\n"));
        std::string table;
        if (kind == "all") {
            table = OptionTable();
        } else if (kind == "common") {
            table = OptionTable(CommonOptions());
        } else {
            error = "an option table of unknown kind '" + kind + "' (all or common)";
            return false;
        }
        size_t end = text.find(kTableEnd, lineEnd);
        size_t next = text.find(kTableBegin, lineEnd);
        if (end == std::string::npos || (next != std::string::npos && next < end)) {
            error = std::string("an option table without its closing ") + kTableEnd;
            return false;
        }
        rewritten += text.substr(pos, lineEnd + 1 - pos) + table;
        pos = end;
        ++tables;
    }
    if (tables == 0) {
        error = std::string("no option table (a line beginning ") + kTableBegin + "all or common)";
        return false;
    }
    rewritten += text.substr(pos);
    return true;
}

std::string CompletionScript() {
    std::vector<std::string> all, valued, files, cases;
    for (const OptionDoc& doc : OptionDocs()) {
        if (!doc.shortForm.empty()) all.push_back(doc.shortForm);
        if (doc.value.empty()) {
            all.push_back(doc.name);
            continue;
        }
        all.push_back(doc.name + "=");
        valued.push_back(doc.name);
        if (doc.fileValue) files.push_back(doc.name);
        if (!doc.words.empty())
            cases.push_back("    " + doc.name + ") COMPREPLY=($(compgen -W '" + Joined(doc.words, " ") +
                            "' -- \"$cur\")); return ;;\n");
    }
    std::string s =
        "# bash completion for palwave, made from its option table (host/launcher/options.cpp)\n"
        "# by build/tools/option-docs --completion.\n"
        "\n"
        "_palwave() {\n"
        "  local cur prev words cword split\n"
        "  _init_completion -s || return\n"
        "\n"
        "  # After --, or after the first word that is not an option, every word\n"
        "  # belongs to the program's own command line.\n"
        "  local i dos=0\n"
        "  for ((i = 1; i < cword; i++)); do\n"
        "    case ${words[i]} in\n"
        "      --) dos=1; break ;;\n"
        "      " +
        Joined(valued, "|") +
        ") ((i++)) ;; # its value in the next word\n"
        "      -*) ;;\n"
        "      *) dos=1; break ;;\n"
        "    esac\n"
        "  done\n"
        "\n"
        "  if ((dos == 0)); then\n"
        "    case $prev in\n";
    for (const std::string& c : cases) s += c;
    if (!files.empty()) s += "    " + Joined(files, "|") + ") _filedir; return ;;\n";
    s += "    " + Joined(valued, "|") +
         ") return ;;\n"
         "    esac\n"
         "    if [[ $cur == -* ]]; then\n"
         "      COMPREPLY=($(compgen -W '" +
         Joined(all, " ") +
         "' -- \"$cur\"))\n"
         "      [[ ${COMPREPLY-} == *= ]] && compopt -o nospace\n"
         "      return\n"
         "    fi\n"
         "  fi\n"
         "  COMPREPLY=($(compgen -W 'L0 L1 L2 L3 L4 L5 L6 L7 L8 W0 W1 W2 W3 W4 W5 W6 W7 W8 W9 W10 D S S0 S1 ?' -- "
         "\"$cur\"))\n"
         "} &&\n"
         "  complete -F _palwave palwave\n";
    return s;
}

}  // namespace host
