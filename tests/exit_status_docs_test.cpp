// The exit-status tables of the README and of the programs' man pages, held
// against the error table: every error that can end a run stands in each
// table under its own number and words, and every row of a table is an
// error of the table, a success, an interrupt or Quendar's sweep limit.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "record_io/error_table.h"
#include "record_io/interrupt_signals.h"
#include "train/sweep_limit.h"

namespace {

using record_io::ErrorNumber;

const std::string source_dir = EXAMPLES_DIR "/..";

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each status of a table with the meaning its row gives it.
using StatusTable = std::map<int, std::string>;

// "129, 130, 131, 143" or "24".
std::vector<int> statuses_of(const std::string& cell) {
  std::vector<int> statuses;
  std::istringstream in(cell);
  for (std::string part; std::getline(in, part, ',');) statuses.push_back(std::stoi(part));
  return statuses;
}

// The Markdown table after "**Exit statuses.**": rows "| 24 | meaning |".
StatusTable readme_table(const std::string& text) {
  StatusTable table;
  bool in_section = false;
  for (const std::string& line : lines_of(text)) {
    if (line.starts_with("**Exit statuses.**")) in_section = true;
    if (!in_section) continue;
    if (!table.empty() && !line.starts_with("|")) break;
    if (!line.starts_with("| ") || line.starts_with("| status") || line.starts_with("|---")) continue;
    const std::size_t bar = line.find(" | ");
    const std::string meaning = line.substr(bar + 3, line.rfind(" |") - bar - 3);
    for (int status : statuses_of(line.substr(2, bar - 2))) table[status] = meaning;
  }
  return table;
}

// The tbl table after ".SH EXIT STATUS": rows "24<TAB>meaning", or
// "24<TAB>T{" with the meaning on the lines up to "T}".
StatusTable man_page_table(const std::string& text) {
  StatusTable table;
  bool in_section = false;
  int open_status = -1;
  for (const std::string& line : lines_of(text)) {
    if (line == ".SH EXIT STATUS") in_section = true;
    if (!in_section) continue;
    if (line == ".TE") break;
    if (open_status >= 0) {
      if (line == "T}")
        open_status = -1;
      else
        table[open_status] += line;
      continue;
    }
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos || line.empty() || line[0] < '0' || line[0] > '9') continue;
    const int status = std::stoi(line.substr(0, tab));
    const std::string meaning = line.substr(tab + 1);
    if (meaning == "T{")
      open_status = status;
    else
      table[status] = meaning;
  }
  return table;
}

// The words a row must hold: the error's words up to a colon, as
// "training diverged" of "training diverged: sumerror is not a number".
std::string words_of(ErrorNumber number) {
  const std::string_view words = record_io::error_words(number);
  return std::string(words.substr(0, words.find(':')));
}

// The interrupts a run ends with, each 128 plus the signal: the signals the
// programs catch, read from their one list.
const std::map<int, std::string> interrupt_rows = [] {
  std::map<int, std::string> rows;
  for (const record_io::InterruptSignal& s : record_io::interrupt_signals) rows[128 + s.number] = std::string(s.name);
  return rows;
}();

struct Document {
  const char* name;
  const char* path;  // from the source tree
  StatusTable (*table)(const std::string&);
  bool trains;  // whether its program is Quendar's, which alone can diverge
};

void PrintTo(const Document& document, std::ostream* out) { *out << document.path; }

class ExitStatusTable : public testing::TestWithParam<Document> {
 protected:
  StatusTable table() const { return GetParam().table(file_text(source_dir + "/" + GetParam().path)); }
};

TEST_P(ExitStatusTable, HoldsEveryErrorThatEndsARun) {
  const StatusTable rows = table();
  ASSERT_FALSE(rows.empty()) << "no exit-status table found";
  for (const record_io::ErrorEntry& entry : record_io::error_table) {
    if (!entry.ends_a_run) continue;
    if (entry.number == ErrorNumber::training_diverged && !GetParam().trains) {
      EXPECT_FALSE(rows.contains(entry.number)) << "Vosmerk never trains";
      continue;
    }
    auto row = rows.find(entry.number);
    ASSERT_NE(row, rows.end()) << "no row for " << entry.number << " (" << entry.message << ")";
    EXPECT_NE(row->second.find(words_of(entry.number)), std::string::npos)
        << "the row of " << entry.number << " does not say '" << words_of(entry.number) << "': " << row->second;
  }
}

TEST_P(ExitStatusTable, HoldsNothingElseButSuccessAndTheInterrupts) {
  const StatusTable rows = table();
  ASSERT_TRUE(rows.contains(0)) << "no row for a run that completes";
  for (const auto& [status, meaning] : rows) {
    if (status == 0) continue;
    if (auto interrupt = interrupt_rows.find(status); interrupt != interrupt_rows.end()) {
      EXPECT_NE(meaning.find(interrupt->second), std::string::npos) << status << ": " << meaning;
      continue;
    }
    if (status == train::sweep_limit_status && GetParam().trains) continue;
    bool in_table = false;
    for (const record_io::ErrorEntry& entry : record_io::error_table)
      in_table = in_table || (entry.ends_a_run && entry.number == status);
    EXPECT_TRUE(in_table) << "status " << status << " is no error a run ends with: " << meaning;
  }
  for (const auto& [status, signal_name] : interrupt_rows)
    EXPECT_TRUE(rows.contains(status)) << "no row for " << signal_name;
}

// The sweep limit's own status, in Quendar's tables alone, under the
// setting's name.
TEST_P(ExitStatusTable, HoldsTheSweepLimitOfQuendarAlone) {
  const StatusTable rows = table();
  auto row = rows.find(train::sweep_limit_status);
  if (!GetParam().trains) {
    EXPECT_EQ(row, rows.end()) << "Vosmerk has no sweep limit";
    return;
  }
  ASSERT_NE(row, rows.end()) << "no row for the sweep limit's status " << train::sweep_limit_status;
  EXPECT_NE(row->second.find("QV_SWEEP_LIMIT"), std::string::npos) << row->second;
}

INSTANTIATE_TEST_SUITE_P(Docs, ExitStatusTable,
                         testing::Values(Document{"README", "README.md", readme_table, true},
                                         Document{"QuendarManPage", "man/Quendar.1", man_page_table, true},
                                         Document{"VosmerkManPage", "man/Vosmerk.1", man_page_table, false}),
                         [](const testing::TestParamInfo<Document>& case_info) {
                           return std::string(case_info.param.name);
                         });

// The paragraph on stopping a run names every signal that stops one: the
// README's "**Stopping a run.**" and the Quendar man page's section.
struct StopSection {
  const char* name;
  const char* path;
  const char* begins;  // the line the section begins with
  const char* ends;    // the first line after it begins with this
};

void PrintTo(const StopSection& section, std::ostream* out) { *out << section.path; }

class StopSectionSignals : public testing::TestWithParam<StopSection> {};

TEST_P(StopSectionSignals, NameEverySignalThatStopsARun) {
  const StopSection& section = GetParam();
  std::string text;
  bool in_section = false;
  for (const std::string& line : lines_of(file_text(source_dir + "/" + section.path))) {
    if (in_section && line.starts_with(section.ends)) break;
    if (line.starts_with(section.begins)) in_section = true;
    if (in_section) text += line + "\n";
  }
  ASSERT_FALSE(text.empty()) << "no section beginning with " << section.begins;
  for (const record_io::InterruptSignal& s : record_io::interrupt_signals)
    EXPECT_NE(text.find(s.name), std::string::npos) << section.path << " does not name " << s.name;
}

INSTANTIATE_TEST_SUITE_P(Docs, StopSectionSignals,
                         testing::Values(StopSection{"README", "README.md", "**Stopping a run.**", "**"},
                                         StopSection{"QuendarManPage", "man/Quendar.1", ".SH STOPPING A RUN", ".SH"}),
                         [](const testing::TestParamInfo<StopSection>& case_info) {
                           return std::string(case_info.param.name);
                         });

}  // namespace
