// What is written about the launcher's options, made from their rows
// (OptionDocs): the READMEs' tables and the shell's completion. --help is
// made from the same rows (HelpText), the manual page from --help.
#pragma once

#include <string>
#include <vector>

namespace host {

// The Markdown table of the options, every one, or those named in `only`.
std::string OptionTable(const std::vector<std::string>& only = {});

// The options the front README shows; host/README.md shows them all.
const std::vector<std::string>& CommonOptions();

// `text` with each table between the markers
//   <!-- option table: all ... -->  or  <!-- option table: common ... -->
// and <!-- end of option table --> made anew. False with a message when a
// marker is missing or unknown, or an option of CommonOptions is no row.
bool RewriteOptionTables(const std::string& text, std::string& rewritten, std::string& error);

// The bash completion of palwave: its options, their values, the program's
// DOS words.
std::string CompletionScript();

}  // namespace host
