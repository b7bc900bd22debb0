// What is said about the launcher's options comes from their rows: --help,
// the READMEs' tables and the completion, and the rows themselves agree
// with the parser.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/launcher/option_docs.h"
#include "host/launcher/options.h"

namespace {

std::string ReadSource(const std::string& path) {
    std::ifstream in(std::string(PALWAVE_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first line where two texts part, for a message that shows it.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string p, q;
    for (int line = 1;; ++line) {
        bool more = static_cast<bool>(std::getline(x, p)), moreToo = static_cast<bool>(std::getline(y, q));
        if (!more && !moreToo) return "";
        if (p != q || more != moreToo)
            return "line " + std::to_string(line) + ":\n  is:        " + p + "\n  the rows': " + q;
    }
}

TEST(OptionDocs, TheReadmesTablesAreTheOnesTheRowsMake) {
    for (const char* file : {"README.md", "host/README.md"}) {
        SCOPED_TRACE(file);
        std::string text = ReadSource(file), rewritten, error;
        ASSERT_FALSE(text.empty()) << "cannot read " << PALWAVE_SOURCE_DIR << "/" << file;
        ASSERT_TRUE(host::RewriteOptionTables(text, rewritten, error)) << error;
        EXPECT_TRUE(rewritten == text) << file << "'s option table is not the one the option rows make; run `make docs`"
                                       << " to write it anew. First difference, " << FirstDifference(text, rewritten);
    }
}

TEST(OptionDocs, AStaleTableIsRewrittenAndBadMarkersAreRefused) {
    const std::string begin = "<!-- option table: all; made by make docs -->\n";
    const std::string end = "<!-- end of option table -->\n";
    const std::string table = host::OptionTable();
    std::string rewritten, error;
    // A table that lost a row, or kept one the rows no longer have.
    for (const std::string& stale :
         {table.substr(0, table.rfind("| `-V`")), table + "| `--gone` | an option of the past |\n", std::string()}) {
        const std::string text = "Intro.\n\n" + begin + stale + end + "\nAfter.\n";
        ASSERT_TRUE(host::RewriteOptionTables(text, rewritten, error)) << error;
        EXPECT_EQ(rewritten, "Intro.\n\n" + begin + table + end + "\nAfter.\n");
    }
    const struct {
        std::string text;
        const char* named;
    } bad[] = {
        {"no table at all\n", "no option table"},
        {begin + table, "without its closing"},
        {begin + table + begin + table + end, "without its closing"},
        {"<!-- option table: some -->\n" + table + end, "unknown kind 'some'"},
    };
    for (const auto& b : bad) {
        error.clear();
        EXPECT_FALSE(host::RewriteOptionTables(b.text, rewritten, error)) << b.named;
        EXPECT_NE(error.find(b.named), std::string::npos) << error;
    }
}

TEST(OptionDocs, HelpListsEveryRowWithinEightyColumns) {
    const std::string help = host::HelpText();
    std::istringstream lines(help);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 79u) << line;
    for (const host::OptionDoc& doc : host::OptionDocs()) {
        EXPECT_NE(help.find("\n  " + host::OptionForm(doc) + (doc.help.size() ? "" : "\n")), std::string::npos)
            << doc.name;
        // The first words of its line follow it.
        std::string opening = host::WrapText(doc.help, 40);
        opening = opening.substr(0, opening.find('\n'));
        EXPECT_NE(help.find(opening), std::string::npos) << doc.name << ": " << opening;
    }
    // The common options of the front README are rows.
    for (const std::string& name : host::CommonOptions())
        EXPECT_NE(help.find("\n  " + name), std::string::npos) << name;
}

TEST(OptionDocs, EveryRowTakesAValueExactlyWhenItShowsOne) {
    for (const host::OptionDoc& doc : host::OptionDocs()) {
        SCOPED_TRACE(doc.name);
        host::HostOptions o;
        std::string error;
        if (doc.value.empty()) {
            EXPECT_FALSE(host::ParseHostOptions({doc.name + "=1"}, o, error));
            EXPECT_NE(error.find("takes no value"), std::string::npos) << error;
        } else {
            EXPECT_FALSE(host::ParseHostOptions({doc.name}, o, error));
            EXPECT_NE(error.find("needs a value"), std::string::npos) << error;
        }
    }
}

TEST(OptionDocs, TheCompletionOffersEveryOptionAndOnlyValuesTheProgramTakes) {
    const std::string script = host::CompletionScript();
    // The words offered after a dash.
    const std::string dash = "if [[ $cur == -* ]]; then\n      COMPREPLY=($(compgen -W '";
    const size_t from = script.find(dash);
    ASSERT_NE(from, std::string::npos);
    std::vector<std::string> options;
    std::istringstream offers(
        script.substr(from + dash.size(), script.find('\'', from + dash.size()) - from - dash.size()));
    for (std::string word; offers >> word;) options.push_back(word);
    std::vector<std::string> expected, fileOptions;
    for (const host::OptionDoc& doc : host::OptionDocs()) {
        if (!doc.shortForm.empty()) expected.push_back(doc.shortForm);
        expected.push_back(doc.name + (doc.value.empty() ? "" : "="));
        if (doc.fileValue) fileOptions.push_back(doc.name);
    }
    EXPECT_EQ(options, expected);
    const size_t files = script.find(") _filedir");
    ASSERT_NE(files, std::string::npos);
    const size_t line = script.rfind('\n', files) + 1;
    std::vector<std::string> filed;
    std::istringstream list(script.substr(line, files - line));
    for (std::string word; std::getline(list >> std::ws, word, '|');) filed.push_back(word);
    EXPECT_EQ(filed, fileOptions);
    EXPECT_FALSE(fileOptions.empty());

    size_t offered = 0;
    for (const host::OptionDoc& doc : host::OptionDocs()) {
        SCOPED_TRACE(doc.name);
        for (const std::string& word : doc.words) {
            host::HostOptions o;
            std::string error;
            std::vector<std::string> args = {doc.name + "=" + word};
            // A recording's options need a recording: of a name with no
            // extension to disagree with --record-format's, else an MP4,
            // which takes every quality.
            if (doc.name.rfind("--record-", 0) == 0)
                args.insert(args.begin(), doc.name == "--record-format" ? "--record=wave" : "--record=wave.mp4");
            EXPECT_TRUE(host::ParseHostOptions(args, o, error)) << word << ": " << error;
            ++offered;
        }
        if (!doc.words.empty()) {
            EXPECT_NE(script.find("    " + doc.name + ") COMPREPLY=($(compgen -W '" + doc.words.front()),
                      std::string::npos);
        }
    }
    EXPECT_GT(offered, 0u);
    // Values that are words, not a|b|c: the speeds, the adapters.
    for (const char* name : {"--speed", "--adapter", "--display", "--limit"}) {
        bool found = false;
        for (const host::OptionDoc& doc : host::OptionDocs())
            if (doc.name == name) found = !doc.words.empty();
        EXPECT_TRUE(found) << name << " offers nothing";
    }
}

}  // namespace
