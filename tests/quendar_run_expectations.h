/*
 * Builds, from a RunSetup, a Problem and a ReferenceTraining, the input files a test hands to the
 * program and the exact texts it compares afterwards. setup_for turns a Problem into a RunSetup,
 * which both the input files and the expected texts draw on, so the two share one set of values.
 * weight_rows fixes the order of the weights for weight_blocks and weight_file alike. The weight
 * and target texts show the state at the moment of the call: a caller that needs the initial
 * weights must take weight_blocks before it runs a sweep.
 */
#pragma once

// The parameter file of a training run and the console, report, error-log
// and weight-file texts the run must produce, built from the record layouts
// with the independent number fields.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "quendar_reference_training.h"
#include "record_text.h"
#include "reference_fields.h"

namespace train_test {

using test_support::blanks;
using test_support::double_form;
using test_support::padded;
using test_support::records;
using test_support::reference_exponent;
using test_support::reference_fixed;
using test_support::reference_integer;
using test_support::reference_list;
using test_support::reference_list_integer;
using test_support::single_form;

// What a parameter file gives a run.
struct RunSetup {
  std::string pattern_file = "train.pat";
  std::string report_file = "train.rep";
  double eta = 0.5;
  double alpha = 0.5;
  int inputs = 0;
  int hidden = 0;
  int outputs = 0;
  int patterns = 0;
  double tolerance = 0.0;
};

// Indexed by record number, in the order of the values in parameter_file; console_until_question
// picks the same entries by index, so a reordering must reach all three.
inline const char* const remarks[9] = {"pattern file",   "report file",   "Eta",
                                       "Alpha",          "input neurons", "hidden neurons",
                                       "output neurons", "patterns",      "Error Tolerance"};

// Seventeen significant digits bring a double back unchanged when it is read, so a tolerance taken
// from a computed sumerror compares equal in the program. 0.5 stays short, as "0.5".
inline std::string exact_text(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Nine records, each a value and its quoted remark; every number exact.
inline std::string parameter_file(const RunSetup& s) {
  std::string values[9] = {s.pattern_file,
                           s.report_file,
                           exact_text(s.eta),
                           exact_text(s.alpha),
                           std::to_string(s.inputs),
                           std::to_string(s.hidden),
                           std::to_string(s.outputs),
                           std::to_string(s.patterns),
                           exact_text(s.tolerance)};
  std::string text;
  // Short values are filled to 20 characters and longer ones keep their length, so no name or
  // number is cut: "0.5" gets 17 blanks.
  for (std::string& value : values) value.resize(std::max<std::size_t>(value.size(), 20), ' ');
  for (int r = 0; r < 9; ++r) text += values[r] + " '" + remarks[r] + "'\n";
  return text;
}

// A title record, then one record per pattern: its inputs, then its targets.
inline std::string pattern_file(const Problem& problem) {
  std::string text = "'a training set'\n";
  for (std::size_t p = 0; p < problem.x.size(); ++p) {
    char value[40];
    // Nine significant digits bring a single back unchanged. Each number carries its own trailing
    // blank, which keeps neighbours apart.
    for (float x : problem.x[p]) {
      std::snprintf(value, sizeof value, "%.9g ", static_cast<double>(x));
      text += value;
    }
    text += "  ";
    for (float t : problem.t[p]) {
      std::snprintf(value, sizeof value, "%.9g ", static_cast<double>(t));
      text += value;
    }
    text += "\n";
  }
  return text;
}

inline RunSetup setup_for(const Problem& problem, double tolerance) {
  RunSetup s;
  s.eta = problem.eta;
  s.alpha = problem.alpha;
  s.inputs = problem.inputs;
  s.hidden = problem.hidden;
  s.outputs = problem.outputs;
  s.patterns = problem.patterns();
  s.tolerance = tolerance;
  return s;
}

// The console texts of a run, each written once here for every test.
inline const std::string prompt_and_hint =
    records({"     Please give me the filename for parameter", "  You can enter Quendar.Par as input file"});
// The last empty record belongs to the question, so whatever follows, the stored-weights message
// or the banner, is appended directly.
inline const std::string randomize_question =
    records({"", "  Do you want to RANDOMIZE the WEIGHTS?",
             "  If you are running the program for the FIRST TIME , then Enter 1 now.",
             "  If you are running for increased Tolerance with the same data",
             "  then Enter any number other than 1 (one), say 2", ""});
inline const std::string stored_weights_message = records({" using the stored Weights from file  FinalWeights.Dat"});

// The banner, the report file name padded to 20 characters.
inline std::string completion_banner(std::string_view report_file) {
  return records({"", "  " + std::string(60, '*'), blanks(15) + "--TRAINING COMPLETED !!--",
                  "     Writing the converged weights in " + padded(report_file, 20),
                  "     and in  FinalWeights.Dat. Now Run Vosmerk", "  " + std::string(60, '*')});
}

// Echoes the nine parameters in record order, then the reminder and the question. It takes its
// wording from remarks, so it fits only a run whose parameter file carries those same remarks.
inline std::string console_until_question(const RunSetup& s) {
  std::string text = prompt_and_hint;
  text += records({" " + padded(s.pattern_file, 20) + padded(remarks[0], 20),
                   " " + padded(s.report_file, 20) + padded(remarks[1], 20),
                   reference_list(double_form, s.eta) + padded(remarks[2], 20),
                   reference_list(double_form, s.alpha) + padded(remarks[3], 20),
                   reference_list_integer(s.inputs) + padded(remarks[4], 20),
                   reference_list_integer(s.hidden) + padded(remarks[5], 20),
                   reference_list_integer(s.outputs) + padded(remarks[6], 20),
                   reference_list_integer(s.patterns) + padded(remarks[7], 20),
                   reference_list(double_form, s.tolerance) + padded(remarks[8], 20), ""});
  // The cast comes before the multiplication, so the products and their sum are formed in 64 bits.
  // Two patterns with 2 inputs and 1 output give 4, 2 and a total of 6.
  long long inputs = static_cast<long long>(s.patterns) * s.inputs,
            targets = static_cast<long long>(s.patterns) * s.outputs;
  text += records(
      {" Make sure that the file  " + padded(s.pattern_file, 20) + "has got" + reference_list_integer(inputs) +
           "(input) + ",
       reference_list_integer(targets) + "(target),total = " + reference_list_integer(inputs + targets) + "inputs"});
  text += randomize_question;
  return text;
}

inline std::string progress_report(int iteration, double sumerror, double tolerance) {
  return records({"", "  It finished  " + reference_integer(10, iteration) + "  " + " iterations",
                  "  Now sumerror is " + reference_exponent(13, 6, sumerror),
                  "  Tolerance given=" + reference_exponent(13, 6, tolerance), ""});
}

inline std::string completion_banner(const RunSetup& s) { return completion_banner(s.report_file); }

// One weight row as list-directed singles, five to a record.
inline std::string row_records(const std::vector<float>& values) {
  std::string text, record;
  for (std::size_t n = 0; n < values.size(); ++n) {
    // The break comes before the sixth value, not after the fifth, so a row of exactly five makes
    // one record and seven values make records of five and two.
    if (n > 0 && n % 5 == 0) {
      text += record + "\r\n";
      record.clear();
    }
    record += reference_list(single_form, values[n]);
  }
  // The last record is closed even when nothing is in it: an empty row still gives one bare line
  // end.
  return text + record + "\r\n";
}

// The weight rows in file order: hidden neurons, output neurons, u1, u2.
inline std::vector<std::vector<float>> weight_rows(const ReferenceTraining& r) {
  std::vector<std::vector<float>> rows;
  // The hidden and output counts come from the bias rows u1 and u2, so they hold even when there
  // are no inputs and w is empty.
  std::size_t inputs = r.w.size(), hidden = r.u1.size(), outputs = r.u2.size();
  for (std::size_t k = 0; k < hidden; ++k) {
    std::vector<float> row;
    // w is indexed by input first, so a hidden neuron's row is gathered down a column: neuron 0
    // with two inputs gives w[0][0], then w[1][0].
    for (std::size_t i = 0; i < inputs; ++i) row.push_back(r.w[i][k]);
    rows.push_back(row);
  }
  for (std::size_t j = 0; j < outputs; ++j) {
    std::vector<float> row;
    for (std::size_t k = 0; k < hidden; ++k) row.push_back(r.v[k][j]);
    rows.push_back(row);
  }
  rows.push_back(r.u1);
  rows.push_back(r.u2);
  return rows;
}

// Relies on the order of weight_rows: with 2 hidden neurons and 1 output neuron, rows 0 and 1 are
// the hidden ones, row 2 the output, row 3 u1 and row 4 u2.
inline std::string weight_blocks(const ReferenceTraining& r) {
  std::vector<std::vector<float>> rows = weight_rows(r);
  std::size_t hidden = r.u1.size(), outputs = r.u2.size();
  std::string text = records({"", "          weights between input and hidden"});
  for (std::size_t k = 0; k < hidden; ++k) text += row_records(rows[k]);
  text += records({"", "          weights between hidden and output"});
  for (std::size_t j = 0; j < outputs; ++j) text += row_records(rows[hidden + j]);
  text += records({"", "          weights for the bias neuron u1"}) + row_records(rows[hidden + outputs]);
  text += records({"          weights for the bias neuron u2"}) + row_records(rows[hidden + outputs + 1]);
  return text;
}

inline std::string weight_file(const ReferenceTraining& r) {
  std::string text;
  for (const std::vector<float>& row : weight_rows(r)) text += row_records(row);
  return text;
}

// r.o is read at the time of the call, so the table belongs after the last sweep. Without patterns
// only the two heading records remain.
inline std::string target_table(const Problem& problem, const ReferenceTraining& r) {
  std::string text = records({std::string(60, '-'), "Your Goal (target) vs. You Achieved (output)"});
  for (std::size_t p = 0; p < problem.t.size(); ++p)
    for (std::size_t j = 0; j < problem.t[p].size(); ++j)
      text += records({"  " + reference_fixed(7, 5, problem.t[p][j]) + blanks(16) + reference_fixed(7, 5, r.o[p][j])});
  return text;
}

inline std::string run_summary(const RunSetup& s, int iterations) {
  return records({"", std::string(20, '*') + " SUMMARY of the RUN " + std::string(20, '*'),
                  "Total number of iterations " + reference_integer(15, iterations),
                  "Error Tolerance=" + reference_exponent(13, 6, s.tolerance),
                  "Eta Value=" + reference_fixed(6, 4, s.eta) + "  and Alpha =" + reference_fixed(6, 4, s.alpha)});
}

// The errors of a run interrupted at a moment that may fall in training:
// the interrupt's report line, once training runs after the line of the
// weights kept in "StoppedWeights.dat".
inline bool is_interrupt_report(const std::string& errors, const std::string& report_line) {
  // Both tests must pass before the subtraction below, which would wrap for a text shorter than
  // the report line.
  if (errors.size() < report_line.size() || !errors.ends_with(report_line)) return false;
  const std::string before = errors.substr(0, errors.size() - report_line.size());
  // The text before the report line is either empty or exactly one line: its first line end must
  // also be its last character. The pattern number between the two fixed parts is left open, as it
  // depends on when the interrupt arrives.
  return before.empty() ||
         (before.starts_with("Quendar: weights after pattern ") &&
          before.ends_with(" written to StoppedWeights.dat\n") && before.find('\n') == before.size() - 1);
}

inline std::string error_log_record(int iteration, double sumerror) {
  return reference_list_integer(iteration) + reference_list(double_form, sumerror) + "\r\n";
}

}  // namespace train_test
