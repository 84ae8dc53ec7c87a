// The yardstick of Quendar's run in bench/record_writes.sh: a plain C++
// program that reads the same pattern file and writes the target table of
// Quendar's report, the same bytes, each record with one write(2) as it
// ends. The outputs, which only the training gives, come from a file of one
// value a line that the bench takes from a report of Quendar's own.
//
// It knows just the files the bench makes: a parameter file of names and
// counts with quoted remarks, a pattern file of a title and then one
// pattern a line, targets and outputs from 0 to 1.
//
//   plain_target_table Quendar.Par outputs.txt table.txt
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/plain_records.h"

using namespace plain;

int main(int argc, char** argv) {
  if (argc != 4) give_up("usage: plain_target_table PARAMETER_FILE OUTPUTS_FILE TABLE_FILE");
  Lines parameters(argv[1]);
  std::vector<Parameter> p;
  for (int i = 0; i < 9; ++i) p.push_back(parameter(parameters.next()));
  const auto inputs = static_cast<std::size_t>(std::atoi(p[4].value.c_str()));
  const auto outputs = static_cast<std::size_t>(std::atoi(p[6].value.c_str()));
  const auto patterns = static_cast<std::size_t>(std::atoi(p[7].value.c_str()));

  // Every pattern's inputs and targets; the targets are kept.
  Lines pattern_lines(p[0].value);
  pattern_lines.next();  // the title
  std::vector<float> values(inputs + outputs);
  std::vector<float> targets(patterns * outputs);
  for (std::size_t n = 0; n < patterns; ++n) {
    read_reals(pattern_lines, pattern_lines.next(), values);
    for (std::size_t j = 0; j < outputs; ++j) targets[n * outputs + j] = values[inputs + j];
  }
  Lines output_lines(argv[2]);
  std::vector<float> achieved(patterns * outputs);
  for (float& o : achieved) read_reals(output_lines, output_lines.next(), std::span<float>(&o, 1));

  int table = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (table < 0) give_up(std::string("cannot write ") + argv[3]);
  Record record(table);
  record.text() = std::string(60, '-');
  record.end();
  record.text() = "Your Goal (target) vs. You Achieved (output)";
  record.end();
  for (std::size_t i = 0; i < targets.size(); ++i) {
    std::string& row = record.text();
    row = "  ";
    put_fixed(row, 7, 5, targets[i]);
    row.append(16, ' ');
    put_fixed(row, 7, 5, achieved[i]);
    record.end();
  }
  ::close(table);
  return 0;
}
