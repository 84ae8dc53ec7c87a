// Performs the record I/O statements given as its arguments, one statement
// per argument, in order, under `record_io::run_program`, so that tests can
// watch connections, reports, exit statuses and the interrupt on a real
// process.
//
//   connect U STATUS NAME   connects unit U with STATUS "old" or "unknown";
//                           NAME is the rest of the argument, blanks
//                           included (it may be empty)
//   disconnect U            disconnects unit U
//   rewind U                positions unit U at the start of its file
//   replace U               positions unit U at the start of its file for
//                           records that replace the whole file
//   complete U              the replacement takes the old file's place
//   new U NAME              connects unit U to a new file that takes the name
//                           NAME in the working directory (open on a
//                           descriptor) when completed
//   complete-new U          the new file of unit U takes its name
//   write U TEXT            writes the record TEXT (the rest of the argument,
//                           possibly empty) on unit U
//   write-many U N TEXT     writes the record TEXT N times on unit U
//   clean U                 removes the abandoned hidden files of unit U's file
//   clean-new U NAME        removes the abandoned hidden new files of NAME in
//                           the working directory, while unit U is connected
//   read U                  reads the next record of unit U and writes it as a
//                           record on unit 6; at the end of the file the run
//                           ends with "end-of-file during read"
//   fail U N                ends the statement on unit U with error N
//   fail-memory             runs out of memory
//   exp X                   writes exp(X) as a record on unit 6
//   divide A B              writes A/B as a record on unit 6
//
// NAME and TEXT take the escapes \0 (NUL), \r, \n, \t and \\. Numbers are
// written with 17 significant digits, or as inf, -inf, nan.
//
// A first argument --disturb-fp unmasks every floating-point exception,
// rounds downward and flushes denormal values to zero before the run starts,
// so that the run must set its environment itself.
#include <fcntl.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record_io/connection.h"
#include "record_io/detail/run_time_error.h"
#include "record_io/detail/unit_table.h"
#include "record_io/program.h"

namespace {

struct Statement {
  std::string verb;
  std::vector<std::string> fields;  // the fields after the verb
  std::string rest;                 // the text after the fields, escapes applied
};

// How many fields each verb takes before its rest; -1 for an unknown verb.
int field_count(std::string_view verb, bool& takes_rest) {
  takes_rest = false;
  if (verb == "connect") return takes_rest = true, 2;
  if (verb == "new" || verb == "clean-new") return takes_rest = true, 1;
  if (verb == "write-many") return takes_rest = true, 2;
  if (verb == "write") return takes_rest = true, 1;
  if (verb == "disconnect" || verb == "rewind" || verb == "read" || verb == "exp" || verb == "replace" ||
      verb == "complete" || verb == "complete-new" || verb == "clean")
    return 1;
  if (verb == "fail" || verb == "divide") return 2;
  if (verb == "fail-memory") return 0;
  return -1;
}

std::string unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[++i]) {
      case '0': out += '\0'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      default: out += text[i]; break;
    }
  }
  return out;
}

std::optional<record_io::ConnectStatus> connect_status(std::string_view word) {
  if (word == "old") return record_io::ConnectStatus::old_file;
  if (word == "unknown") return record_io::ConnectStatus::unknown;
  return std::nullopt;
}

// Fields are separated by one blank each; the rest is everything after the
// blank that follows the last field.
bool parse(std::string_view argument, Statement& statement) {
  auto next_word = [&argument]() {
    std::size_t blank = argument.find(' ');
    std::string word(argument.substr(0, blank));
    argument = blank == std::string_view::npos ? std::string_view{} : argument.substr(blank + 1);
    return word;
  };
  statement.verb = next_word();
  bool takes_rest = false;
  int fields = field_count(statement.verb, takes_rest);
  if (fields < 0) return false;
  for (int i = 0; i < fields; ++i) {
    statement.fields.push_back(next_word());
    if (statement.fields.back().empty()) return false;
  }
  if (!takes_rest && !argument.empty()) return false;
  if (statement.verb == "connect" && !connect_status(statement.fields[1])) return false;
  statement.rest = unescape(argument);
  return true;
}

std::vector<Statement>& script() {
  static std::vector<Statement> statements;
  return statements;
}

int number(const std::string& field) { return std::atoi(field.c_str()); }

double value(const std::string& field) { return std::strtod(field.c_str(), nullptr); }

void write_number(double x) {
  char text[40];
  if (std::isnan(x)) {
    std::snprintf(text, sizeof text, "nan");
  } else {
    std::snprintf(text, sizeof text, "%.17g", x);
  }
  record_io::detail::units().begin_statement(6).unit().write_record(text);
}

void perform(const Statement& s) {
  using record_io::detail::units;
  if (s.verb == "connect") {
    units().connect(number(s.fields[0]), s.rest, *connect_status(s.fields[1]));
  } else if (s.verb == "disconnect") {
    units().disconnect(number(s.fields[0]));
  } else if (s.verb == "rewind") {
    units().rewind(number(s.fields[0]));
  } else if (s.verb == "replace") {
    record_io::begin_replacement(number(s.fields[0]));
  } else if (s.verb == "complete") {
    record_io::complete_replacement(number(s.fields[0]));
  } else if (s.verb == "new") {
    int directory = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    record_io::connect_new_file(number(s.fields[0]), directory, s.rest);
    ::close(directory);
  } else if (s.verb == "complete-new") {
    record_io::complete_new_file(number(s.fields[0]));
  } else if (s.verb == "clean") {
    record_io::remove_abandoned_files(number(s.fields[0]));
  } else if (s.verb == "clean-new") {
    record_io::remove_abandoned_files(number(s.fields[0]), AT_FDCWD, s.rest);
  } else if (s.verb == "write-many") {
    for (int i = number(s.fields[1]); i > 0; --i)
      units().begin_statement(number(s.fields[0])).unit().write_record(s.rest);
  } else if (s.verb == "write") {
    units().begin_statement(number(s.fields[0])).unit().write_record(s.rest);
  } else if (s.verb == "read") {
    std::string record;
    {
      auto statement = units().begin_statement(number(s.fields[0]));
      auto got = statement.unit().read_record();
      if (!got) statement.unit().fail(record_io::detail::ErrorNumber::end_of_file);
      record = *got;
    }
    units().begin_statement(6).unit().write_record(record);
  } else if (s.verb == "fail") {
    auto statement = units().begin_statement(number(s.fields[0]));
    statement.unit().fail(static_cast<record_io::detail::ErrorNumber>(number(s.fields[1])));
  } else if (s.verb == "fail-memory") {
    throw std::bad_alloc();
  } else if (s.verb == "exp") {
    write_number(std::exp(value(s.fields[0])));
  } else if (s.verb == "divide") {
    write_number(value(s.fields[0]) / value(s.fields[1]));
  }
}

void perform_script() {
  for (const Statement& statement : script()) perform(statement);
}

void disturb_floating_point() {
  std::fesetround(FE_DOWNWARD);
  feenableexcept(FE_ALL_EXCEPT);
  constexpr unsigned flush_to_zero = 0x8000;
  constexpr unsigned denormals_are_zero = 0x0040;
  _mm_setcsr(_mm_getcsr() | flush_to_zero | denormals_are_zero);
}

}  // namespace

int main(int argc, char** argv) {
  bool disturb = argc > 1 && std::string_view(argv[1]) == "--disturb-fp";
  for (int i = disturb ? 2 : 1; i < argc; ++i) {
    Statement statement;
    if (!parse(argv[i], statement)) {
      std::fprintf(stderr, "record_io_driver: cannot read the statement \"%s\"\n", argv[i]);
      return 2;
    }
    script().push_back(std::move(statement));
  }
  if (disturb) disturb_floating_point();
  return record_io::run_program(perform_script);
}
