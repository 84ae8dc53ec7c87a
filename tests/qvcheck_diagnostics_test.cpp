// The checker on one mistake at a time: for each, a small set of files, the
// exact lines the checker must print and its exit status. Checking must
// leave every file as it was and create none.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "qvcheck_test_files.h"

namespace {

using namespace check_test;

// One row of the table of cases. Rows are written in braces without field names, so the order of
// the fields here fixes the order of the values in each row, and a field added in the middle would
// shift them. MistakeTest runs each row, and MistakeTable searches the rows by name.
struct Mistake {
  // The name does three jobs: it ends the name of the test, it is what a failing case prints, and
  // it is the key into program_exit_statuses(). GoogleTest takes only letters, digits and
  // underscores in it and refuses duplicates. A renamed case needs its entry in the map renamed
  // too, or MistakeTable fails.
  const char* name;
  // The whole starting state of the directory, as file names with their contents. It is written
  // out twice where the program is run as well, once for each directory. Modes and directories
  // cannot be expressed here, so the cases that need them are tests of their own further down.
  Files files;
  // This also decides which program is run: exactly "Q.Par" means Quendar, and any other name
  // means Vosmerk. A training case with a parameter file of another name would go to the wrong
  // program as soon as it had an entry in program_exit_statuses().
  std::string argument;  // the parameter file
  // It is compared as one string with standard output, so the order of the diagnostics and the
  // closing line with its tally count as much as the wording. Standard error is captured apart and
  // must stay empty.
  std::string expected;  // everything the checker prints
  // The status of the checker, not of the program it speaks for. It is 1 where the closing line
  // counts an error and 0 where there are only warnings or notes: stored_weights_of_another_shape
  // expects 0 in spite of its note, and no_pattern expects 1 for its one error beside a warning.
  int exit_status;
};

// The middle of the closing line for a training check whose counts are 2, 3, 3 and 4 and which
// finds no stored weights. It begins with the separator and stops just before the tally, so a case
// puts the kind of file in front and "1 error, 0 warnings" behind. Cases with other counts or with
// stored weights write out their own line, and so do those whose closing line gives no shape at
// all, such as decimal_comma_in_eta.
const std::string training_summary_end =
    "; shape 2-3-3, 4 patterns; no stored weights (only the RANDOMIZE answer 1 will work); ";

// The record of an import whose network has these neuron counts, tab-separated.
std::string import_record_of_network(const std::string& counts) {
  // Only the network row follows the argument, which must carry its own tabs, as in "2\t3\t3" for
  // inputs, hidden and outputs. The column rows stay at one numeric input and one class column of
  // two classes whatever is passed. The expected note still quotes 2-3-3 for such a record, so it
  // is the network row that the weights are held against in that case.
  return "qvdata 1\ntable\tt.csv\ncolumn\t1\tinput\tx\t0\t1\ncolumn\t2\tclass\tc\nclass\ta\nclass\tb\n"
         "targets\t0.1\t0.9\nscaled\tyes\nnetwork\t" +
         counts + "\ntraining\t4\ntest\tt.csv\t0\n";
}

std::vector<Mistake> mistakes() {
  const std::string& par = training_parameters;
  const std::string& pat = patterns;
  const std::string& vpar = prediction_parameters;
  return {
      {"right_training_files", training_files(), "Q.Par",
       "qvcheck: Q.Par: training parameter file" + training_summary_end + "0 errors, 0 warnings\n", 0},
      {"right_prediction_files", prediction_files(), "V.Par",
       "qvcheck: V.Par: prediction parameter file; shape 2-3-3, 2 datasets; 0 errors, 0 warnings\n", 0},

      // The parameter file.
      {"decimal_comma_in_eta", training_with("Q.Par", with_line(par, 3, "0,5          'Eta'")), "Q.Par",
       "Q.Par:3: error: '0,5' has a decimal comma: Quendar reads Eta as 0 (a comma ends a number) and takes what "
       "follows as the remark; write 0.5\n"
       "qvcheck: Q.Par: training parameter file; 1 error, 0 warnings\n",
       1},
      {"record_without_remark", training_with("Q.Par", with_line(par, 1, "P.Pat")), "Q.Par",
       "Q.Par:1: error: line 1 has no remark after its value: Quendar takes the first word of line 2 as the remark "
       "and skips the rest of that line, so every later value comes from the line after its own; add a remark such "
       "as 'pattern file'\n"
       "Q.Par:3: note: the report file name is then read from line 3 as '0.5'\n"
       "Q.Par:4: note: Eta is then read from line 4 as 0.9\n"
       "Q.Par:5: note: Alpha is then read from line 5 as 2\n"
       "Q.Par:6: note: the number of input neurons is then read from line 6 as 3\n"
       "Q.Par:7: note: the number of hidden neurons is then read from line 7 as 3\n"
       "Q.Par:8: note: the number of output neurons is then read from line 8 as 4\n"
       "Q.Par:9: note: the number of patterns is then read from line 9 as 0\n"
       "Q.Par:9: note: then the file ends before the Error Tolerance: Quendar stops with \"end-of-file during "
       "read\"\n"
       "qvcheck: Q.Par: training parameter file; 1 error, 0 warnings\n",
       1},
      {"blank_parameter_line", training_with("Q.Par", with_line(par, 4, "")), "Q.Par",
       "Q.Par:4: error: line 4 is blank: Quendar skips it and reads Alpha from line 5, so every later value comes "
       "from the line after its own; remove the blank line\n"
       "Q.Par:6: note: the number of input neurons is then read from line 6 as 3\n"
       "Q.Par:7: note: the number of hidden neurons is then read from line 7 as 3\n"
       "Q.Par:8: note: the number of output neurons is then read from line 8 as 4\n"
       "Q.Par:9: note: the number of patterns is then read from line 9 as 0\n"
       "Q.Par:9: note: then the file ends before the Error Tolerance: Quendar stops with \"end-of-file during "
       "read\"\n"
       "qvcheck: Q.Par: training parameter file; 1 error, 0 warnings\n",
       1},
      {"quote_not_closed_on_its_line", training_with("Q.Par", with_line(par, 2, "'Q.Rep       report file")), "Q.Par",
       // The text goes on to the quote before Eta on line 3.
       "Q.Par:2: error: the quote that opens line 2 is not closed on it: the text goes on into line 3, so every "
       "later value comes from the line after its own; close the quote\n"
       "Q.Par:4: note: Eta is then read from line 4 as 0.9\n"
       "Q.Par:5: note: Alpha is then read from line 5 as 2\n"
       "Q.Par:6: note: the number of input neurons is then read from line 6 as 3\n"
       "Q.Par:7: note: the number of hidden neurons is then read from line 7 as 3\n"
       "Q.Par:8: note: the number of output neurons is then read from line 8 as 4\n"
       "Q.Par:9: note: the number of patterns is then read from line 9 as 0\n"
       "Q.Par:9: note: then the file ends before the Error Tolerance: Quendar stops with \"end-of-file during "
       "read\"\n"
       "qvcheck: Q.Par: training parameter file; 1 error, 0 warnings\n",
       1},
      {"quote_never_closed", training_with("Q.Par", with_line(par, 9, "'0.005 tolerance")), "Q.Par",
       "Q.Par:9: error: the quote that opens line 9 is never closed: Quendar reads to the end of the file looking "
       "for its end and stops with \"end-of-file during read\"; close the quote\n"
       "qvcheck: Q.Par: training parameter file; 1 error, 0 warnings\n",
       1},
      {"last_parameter_line_without_line_end", training_with("Q.Par", without_final_line_end(par)), "Q.Par",
       "Q.Par:9: error: the last line has no line end, so Quendar never reads it: it stops with \"end-of-file "
       "during read\" while reading the Error Tolerance; end the line with a line end\n"
       "qvcheck: Q.Par: training parameter file; 1 error, 0 warnings\n",
       1},
      {"parameter_file_too_short", training_with("Q.Par", without_line(par, 9)), "Q.Par",
       "Q.Par:8: error: the file ends before the Error Tolerance, which Quendar reads from line 9: it stops with "
       "\"end-of-file during read\"; a training parameter file has 9 lines, each a value and its remark\n"
       "qvcheck: Q.Par: training parameter file; 1 error, 0 warnings\n",
       1},
      {"word_where_eta_is_read", training_with("Q.Par", with_line(par, 3, "abc          'Eta'")), "Q.Par",
       "Q.Par:3: error: 'abc' is no number, but Eta is read here: Quendar stops with \"list-directed I/O syntax "
       "error\"; write a number\n"
       "qvcheck: Q.Par: training parameter file; 1 error, 0 warnings\n",
       1},
      {"logical_word_where_eta_is_read", training_with("Q.Par", with_line(par, 3, "fast         'Eta'")), "Q.Par",
       "Q.Par:3: error: 'fast' is no number: Quendar reads it as a logical value, so Eta is 0; write a number\n"
       "qvcheck: Q.Par: training parameter file; 1 error, 0 warnings\n",
       1},
      // Numbers that do not fit their kind: the programs' "input conversion error".
      {"count_beyond_a_whole_number", training_with("Q.Par", with_line(par, 5, "2147483648   'inputs'")), "Q.Par",
       "Q.Par:5: error: '2147483648' lies beyond the range of a whole number, from -2147483648 to 2147483647, but "
       "the number of input neurons is read here: Quendar stops with \"input conversion error\"\n"
       "qvcheck: Q.Par: training parameter file; 1 error, 0 warnings\n",
       1},
      // 1e10 is read as a double and cut to a whole number, which it is not.
      {"count_with_an_exponent_beyond_a_whole_number",
       training_with("Q.Par", with_line(par, 8, "-1e10        'patterns'")), "Q.Par",
       "Q.Par:8: error: '-1e10' lies beyond the range of a whole number, from -2147483648 to 2147483647, but the "
       "number of patterns is read here: Quendar stops with \"input conversion error\"\n"
       "qvcheck: Q.Par: training parameter file; 1 error, 0 warnings\n",
       1},
      {"count_with_a_sign_inside", training_with("Q.Par", with_line(par, 6, "3-1          'hidden'")), "Q.Par",
       "Q.Par:6: error: '3-1' is no whole number: a sign stands only at its start, but the number of hidden neurons "
       "is read here: Quendar stops with \"input conversion error\"\n"
       "qvcheck: Q.Par: training parameter file; 1 error, 0 warnings\n",
       1},
      {"eta_beyond_a_double", training_with("Q.Par", with_line(par, 3, "2E308        'Eta'")), "Q.Par",
       "Q.Par:3: error: '2E308' lies beyond the range of a double value, from about -1.8E308 to 1.8E308, but Eta "
       "is read here: Quendar stops with \"input conversion error\"\n"
       "qvcheck: Q.Par: training parameter file; 1 error, 0 warnings\n",
       1},
      {"target_beyond_a_single", training_with("P.Pat", with_line(pat, 3, "0 1    1 3.4E39 1")), "Q.Par",
       "P.Pat:3: error: '3.4E39' lies beyond the range of a single value, from about -3.4E38 to 3.4E38, but "
       "pattern 2 needs single values here (2 inputs, then 3 targets): Quendar stops with \"input conversion "
       "error\"\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "1 error, 0 warnings\n",
       1},
      // 3.4028235E38 rounds to the largest single; -3.5D38 does not.
      {"input_beyond_a_single", prediction_with("D.dat", with_line(datasets, 2, "3.4028235E38 -3.5D38 'both on'")),
       "V.Par",
       "D.dat:2: error: '-3.5D38' lies beyond the range of a single value, from about -3.4E38 to 3.4E38, but "
       "dataset 2 needs single values here (2 inputs, then a label; quote a label that holds blanks, commas or "
       "slashes): Vosmerk stops with \"input conversion error\"\n"
       "qvcheck: V.Par: prediction parameter file; shape 2-3-3, 2 datasets; 1 error, 0 warnings\n",
       1},
      {"weight_beyond_a_single", prediction_with("W.dat", with_line(weights, 5, " 4 5 -1e39")), "V.Par",
       "W.dat:5: error: the weights do not fit the shape 2-3-3 (2 inputs, 3 hidden, 3 outputs) of V.Par: the row "
       "of output neuron 2 (3 values) holds '-1e39', which lies beyond the range of a single value, from about "
       "-3.4E38 to 3.4E38; Vosmerk stops with \"input conversion error\"\n"
       "qvcheck: V.Par: prediction parameter file; shape 2-3-3, 2 datasets; 1 error, 0 warnings\n",
       1},
      {"count_with_a_fraction", training_with("Q.Par", with_line(par, 6, "2.7          'hidden'")), "Q.Par",
       "Q.Par:6: warning: '2.7' is read as 2: Quendar cuts a count to a whole number; write 2\n"
       "qvcheck: Q.Par: training parameter file; shape 2-2-3, 4 patterns; no stored weights (only the RANDOMIZE "
       "answer 1 will work); 0 errors, 1 warning\n",
       0},

      // File names.
      {"pattern_file_that_does_not_exist", training_with("Q.Par", with_line(par, 1, "P.pat        'pattern file'")),
       "Q.Par",
       "Q.Par:1: error: the pattern file 'P.pat' does not exist: Quendar would create it empty and stop with "
       "\"end-of-file during read\"; check the name\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "1 error, 0 warnings\n",
       1},
      {"name_longer_than_20_characters",
       training_with("Q.Par", with_line(par, 1, "Patterns_of_the_gates.Pat 'pattern file'")), "Q.Par",
       "Q.Par:1: error: the name 'Patterns_of_the_gates.Pat' has 25 characters: Quendar keeps the first 20 and "
       "opens 'Patterns_of_the_gate'; use a name of at most 20 characters\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "1 error, 0 warnings\n",
       1},
      {"unquoted_name_with_a_slash", training_with("Q.Par", with_line(par, 2, "out/Q.Rep    'report file'")), "Q.Par",
       "Q.Par:2: error: the unquoted name 'out/Q.Rep' ends at its slash: Quendar opens the file 'out'; put the "
       "name in apostrophes\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "1 error, 0 warnings\n",
       1},
      {"unquoted_name_with_a_comma", training_with("Q.Par", with_line(par, 2, "Q,Rep        'report file'")), "Q.Par",
       "Q.Par:2: error: the unquoted name 'Q,Rep' ends at its comma: Quendar opens the file 'Q'; put the name in "
       "apostrophes\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "1 error, 0 warnings\n",
       1},
      {"unquoted_name_with_a_blank",
       [&] {
         // This case needs two changes, one to the parameter file and one new file, so a lambda
         // puts the set together. It is called on the spot, while par and pat, which it holds by
         // reference, are in scope, and it returns the files by value.
         Files files = training_with("Q.Par", with_line(par, 1, "my gates.Pat 'pattern file'"));
         files["my gates.Pat"] = pat;
         return files;
       }(),
       "Q.Par",
       "Q.Par:1: error: the name 'my gates.Pat' holds a blank: unquoted, it ends at the blank and Quendar opens "
       "the file 'my', which does not exist; put the name in apostrophes\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "1 error, 0 warnings\n",
       1},
      {"blank_name", training_with("Q.Par", with_line(par, 2, "''           'report file'")), "Q.Par",
       "Q.Par:2: error: the report file name is blank: Quendar hands the system an empty name and stops with "
       "\"file not found\"; write the file's name\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "1 error, 0 warnings\n",
       1},
      {"report_file_is_the_weight_file", training_with("Q.Par", with_line(par, 2, "FinalWeights.dat 'report'")),
       "Q.Par",
       "Q.Par:2: error: the report file is 'FinalWeights.dat': Quendar connects one file twice and the second "
       "connection stops the run with \"open failure\"; name another report file\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "1 error, 0 warnings\n",
       1},
      {"name_ended_by_a_slash_alone", training_with("Q.Par", with_line(par, 2, "Q.Rep/       'report file'")), "Q.Par",
       // The slash only ends the read: the name is the one written.
       "qvcheck: Q.Par: training parameter file" + training_summary_end + "0 errors, 0 warnings\n", 0},
      {"report_file_in_a_directory_that_does_not_exist",
       training_with("Q.Par", with_line(par, 2, "'nosub/Q.Rep' 'report file'")), "Q.Par",
       "Q.Par:2: error: the report file 'nosub/Q.Rep' cannot be created: its directory does not exist and Quendar "
       "stops with \"file not found\"; create the directory or name another file\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "1 error, 0 warnings\n",
       1},
      {"report_file_is_the_pattern_file", training_with("Q.Par", with_line(par, 2, "P.Pat        'report file'")),
       "Q.Par",
       "Q.Par:2: error: the report file is the pattern file: Quendar connects one file twice and the second "
       "connection stops the run with \"open failure\"; name another report file\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "1 error, 0 warnings\n",
       1},

      // The pattern file.
      {"decimal_comma_in_a_target", training_with("P.Pat", with_line(pat, 3, "0 1    0,99 0 1")), "Q.Par",
       "P.Pat:3: error: '0,99' has a decimal comma: Quendar reads it as two values, 0 and 99 (a comma separates "
       "values), so the pattern gets other values than written; write 0.99\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "1 error, 0 warnings\n",
       1},
      {"input_count_one_too_small", training_with("Q.Par", with_line(par, 5, "1            'inputs'")), "Q.Par",
       "P.Pat:2: error: line 2 holds 5 values, 1 more than pattern 1 needs (1 input, then 3 targets): Quendar "
       "ignores the last 1; check the counts of the parameter file\n"
       "P.Pat:2: note: the same on 3 more lines\n"
       "qvcheck: Q.Par: training parameter file; shape 1-3-3, 4 patterns; no stored weights (only the RANDOMIZE "
       "answer 1 will work); 1 error, 0 warnings\n",
       1},
      {"pattern_count_one_too_small", training_with("Q.Par", with_line(par, 8, "3            'patterns'")), "Q.Par",
       "P.Pat:5: error: line 5 and the lines after it hold 5 values (1 whole pattern) that Quendar never reads: it "
       "reads only the 3 patterns the parameter file asks for; set the number of patterns (line 8 of Q.Par) to 4\n"
       "qvcheck: Q.Par: training parameter file; shape 2-3-3, 3 patterns; no stored weights (only the RANDOMIZE "
       "answer 1 will work); 1 error, 0 warnings\n",
       1},
      {"pattern_count_one_too_large", training_with("Q.Par", with_line(par, 8, "5            'patterns'")), "Q.Par",
       "P.Pat:5: error: the file ends in pattern 5, which needs 5 values (2 inputs, then 3 targets) and finds 0: "
       "Quendar stops with \"end-of-file during read\"; the file holds 4 whole patterns of the 5 the parameter "
       "file asks for\n"
       "qvcheck: Q.Par: training parameter file; shape 2-3-3, 5 patterns; no stored weights (only the RANDOMIZE "
       "answer 1 will work); 1 error, 0 warnings\n",
       1},
      {"pattern_that_runs_short", training_with("P.Pat", with_line(pat, 3, "0 1    1 0")), "Q.Par",
       "P.Pat:3: error: pattern 2 runs short: line 3 holds only 4 of the 5 values it needs (2 inputs, then 3 "
       "targets): Quendar takes the rest from line 4 and skips the 4 values left there, so every later pattern is "
       "read out of line\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "1 error, 0 warnings\n",
       1},
      {"word_in_a_pattern", training_with("P.Pat", with_line(pat, 2, "0 0    0 x 0")), "Q.Par",
       "P.Pat:2: error: 'x' is no number, but pattern 1 needs numbers here (2 inputs, then 3 targets): Quendar "
       "stops with \"list-directed I/O syntax error\"\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "1 error, 0 warnings\n",
       1},
      {"pattern_file_without_title", training_with("P.Pat", without_line(pat, 1)), "Q.Par",
       "P.Pat:1: error: line 1 holds a pattern's 5 values, but Quendar takes the first line as the title and "
       "discards it: the first pattern is lost and every pattern is read from the line after its own; add a title "
       "line before it\n"
       "P.Pat:4: note: so the file ends in pattern 4: Quendar stops with \"end-of-file during read\"\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "1 error, 0 warnings\n",
       1},
      {"blank_title_line", training_with("P.Pat", with_line(pat, 1, "")), "Q.Par",
       "P.Pat:1: error: line 1, the title line, is blank: Quendar takes line 2 as the title, so the first pattern "
       "is lost and every pattern is read from the line after its own; write a title on line 1\n"
       "P.Pat:5: note: so the file ends in pattern 4: Quendar stops with \"end-of-file during read\"\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "1 error, 0 warnings\n",
       1},
      {"title_quote_never_closed", training_with("P.Pat", with_line(pat, 1, "'XOR, AND and OR")), "Q.Par",
       "P.Pat:1: error: the quote that opens the title on line 1 is never closed: Quendar reads to the end of the "
       "file looking for its end and stops with \"end-of-file during read\"; close the quote on line 1\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "1 error, 0 warnings\n",
       1},
      {"empty_pattern_file", training_with("P.Pat", ""), "Q.Par",
       "P.Pat:1: error: the file holds no title line and no pattern: Quendar stops with \"end-of-file during "
       "read\" reading the title line\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "1 error, 0 warnings\n",
       1},
      {"last_pattern_without_line_end", training_with("P.Pat", without_final_line_end(pat)), "Q.Par",
       "P.Pat:5: error: the last line has no line end, so Quendar never reads it and stops with \"end-of-file "
       "during read\" in pattern 4; end the line with a line end\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "1 error, 0 warnings\n",
       1},

      // Settings a run accepts but that do not do what the user wants.
      {"target_outside_0_1", training_with("P.Pat", with_line(pat, 5, "1 1    0 1 3")), "Q.Par",
       "P.Pat:5: warning: target 3 of pattern 4 is 3, outside [0, 1]: no logistic output reaches it; scale the "
       "targets into [0, 1] (qvdata import --scale does)\n"
       // half of (3 - 1) squared; sqrt(2 * 0.005 / (4 * 3)) = 0.02887
       "Q.Par:9: warning: the targets outside [0, 1] keep sumerror at 2 or more, above the Error Tolerance 0.005 "
       "(a root-mean-square output error of 0.0289): no sweep reaches it and the run never ends\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "0 errors, 2 warnings\n",
       0},
      {"input_that_saturates", training_with("P.Pat", with_line(pat, 5, "100 1    0 1 1")), "Q.Par",
       "P.Pat:5: warning: input 1 of pattern 4 is 100: with initial weights within (-1, 1) it alone can put a "
       "hidden neuron's net input beyond 10 or below -10, where the logistic's slope is below 0.0001 and the "
       "neuron barely learns; scale the inputs into [0, 1] (qvdata import --scale does)\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "0 errors, 1 warning\n",
       0},
      {"eta_alpha_and_a_tolerance_every_sweep_meets",
       training_with("Q.Par", with_line(with_line(with_line(par, 3, "0 'Eta'"), 4, "1.2 'Alpha'"), 9, "100 'tol'")),
       "Q.Par",
       "Q.Par:3: warning: Eta is 0, not greater than 0: no weight ever changes, so the run ends only if a sweep "
       "meets the Error Tolerance by chance; use a value such as 0.5\n"
       "Q.Par:4: warning: Alpha is 1.2, outside [0, 1): the momentum keeps every change growing, so the weights "
       "never settle; use a value such as 0.9\n"
       // Every target is 0 or 1, so no error exceeds 1: sumerror < 12 / 2.
       // sqrt(2 * 100 / 12) = 4.082
       "Q.Par:9: warning: the Error Tolerance 100 (a root-mean-square output error of 4.08) is met by every "
       "sweep: with these targets sumerror stays below 6, so the run stops after its first sweep, before it has "
       "learnt\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "0 errors, 3 warnings\n",
       0},
      {"negative_tolerance", training_with("Q.Par", with_line(par, 9, "-1 'tol'")), "Q.Par",
       "Q.Par:9: warning: the Error Tolerance is -1, below 0: only a sumerror that is not a number meets it, so "
       "the run never ends\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "0 errors, 1 warning\n",
       0},
      {"zero_tolerance", training_with("Q.Par", with_line(par, 9, "0 'tol'")), "Q.Par",
       "Q.Par:9: warning: the Error Tolerance is 0: only a sweep without any output error meets it, which "
       "logistic outputs do not reach, so the run never ends\n"
       "qvcheck: Q.Par: training parameter file" +
           training_summary_end + "0 errors, 1 warning\n",
       0},
      {"no_hidden_neuron", training_with("Q.Par", with_line(par, 6, "0            'hidden'")), "Q.Par",
       "Q.Par:6: warning: the number of hidden neurons is 0: no input reaches an output, so every output is the "
       "same\n"
       "qvcheck: Q.Par: training parameter file; shape 2-0-3, 4 patterns; no stored weights (only the RANDOMIZE "
       "answer 1 will work); 0 errors, 1 warning\n",
       0},
      {"no_pattern", training_with("Q.Par", with_line(par, 8, "0            'patterns'")), "Q.Par",
       "Q.Par:8: warning: the number of patterns is 0: Quendar reads no pattern and has nothing to learn\n"
       "P.Pat:2: error: line 2 and the lines after it hold 20 values (4 whole patterns) that Quendar never reads: "
       "it reads only the 0 patterns the parameter file asks for; set the number of patterns (line 8 of Q.Par) to "
       "4\n"
       "qvcheck: Q.Par: training parameter file; shape 2-3-3, 0 patterns; no stored weights (only the RANDOMIZE "
       "answer 1 will work); 1 error, 1 warning\n",
       1},
      {"stored_weights_of_another_shape",
       [&] {
         // The parameter file asks for 2 hidden neurons, while the weights added below were made
         // for 3. The pattern file is untouched and still fits, since the hidden count plays no
         // part in the 2 inputs and 3 targets of a pattern.
         Files files = training_with("Q.Par", with_line(par, 6, "2            'hidden'"));
         // FinalWeights.dat is a name that Quendar uses by itself and that no line of Q.Par gives,
         // so the file is simply placed beside the others. A misfit here is a note with exit
         // status 0, because a run answered with 1 still works without these weights. The same
         // misfit in the weight file of a prediction is an error.
         files["FinalWeights.dat"] = weights;
         return files;
       }(),
       "Q.Par",
       // Two hidden rows of 2 (lines 1, 2), then output rows of 2: line 3
       // fits, line 4 holds 3.
       "FinalWeights.dat:4: note: the stored weights do not fit the shape 2-2-3 (2 inputs, 2 hidden, 3 outputs) "
       "of Q.Par: the row of output neuron 2 (2 values) ends inside line 4, which holds 1 more value; its rows fit "
       "the shape 2-3-3 (2 inputs, 3 hidden, 3 outputs); so only the RANDOMIZE answer 1 will work\n"
       "qvcheck: Q.Par: training parameter file; shape 2-2-3, 4 patterns; stored weights do not fit (only the "
       "RANDOMIZE answer 1 will work); 0 errors, 0 warnings\n",
       0},
      {"stored_weights_that_fit",
       [&] {
         // The counterpart of the case before: the parameter file keeps its 3 hidden neurons, so
         // the same weights now match the counts.
         Files files = training_files();
         // With this file present, the closing line says "stored weights fit" and no longer limits
         // the user to the RANDOMIZE answer 1, so training_summary_end cannot be used for this
         // case.
         files["FinalWeights.dat"] = weights;
         return files;
       }(),
       "Q.Par",
       "qvcheck: Q.Par: training parameter file; shape 2-3-3, 4 patterns; stored weights fit; 0 errors, 0 "
       "warnings\n",
       0},

      // The prediction files.
      {"hidden_count_differs_silently", prediction_with("V.Par", with_line(vpar, 5, "2            'hidden'")), "V.Par",
       "W.dat:4: error: the weights do not fit the shape 2-2-3 (2 inputs, 2 hidden, 3 outputs) of V.Par: the row "
       "of output neuron 2 (2 values) ends inside line 4, which holds 1 more value; Vosmerk puts weights in the "
       "wrong places and prints outputs that mean nothing\n"
       "W.dat:1: note: its rows fit the shape 2-3-3 (2 inputs, 3 hidden, 3 outputs); give the counts of the "
       "training run in V.Par\n"
       "qvcheck: V.Par: prediction parameter file; shape 2-2-3, 2 datasets; 1 error, 0 warnings\n",
       1},
      // The weights of another import beside this one's: their rows fit
      // its network's shape, which is told first. A record of a shape they
      // do not fit, and a file that is no record, are passed over.
      {"weights_of_another_import",
       with_changes(prediction_with("V.Par", with_line(vpar, 5, "2            'hidden'")),
                    {{"cancer.qvdata", import_record_of_network("2\t3\t3")},
                     {"other.qvdata", import_record_of_network("5\t5\t5")},
                     {"junk.qvdata", "no record\n"}}),
       "V.Par",
       "W.dat:4: error: the weights do not fit the shape 2-2-3 (2 inputs, 2 hidden, 3 outputs) of V.Par: the row "
       "of output neuron 2 (2 values) ends inside line 4, which holds 1 more value; Vosmerk puts weights in the "
       "wrong places and prints outputs that mean nothing\n"
       "W.dat:1: note: its rows fit cancer.qvdata's 2-3-3: they look like the weights of that import's network, "
       "whose training writes the same weight file; train this network again, or keep each import in a directory "
       "of its own\n"
       "W.dat:1: note: its rows fit the shape 2-3-3 (2 inputs, 3 hidden, 3 outputs); give the counts of the "
       "training run in V.Par\n"
       "qvcheck: V.Par: prediction parameter file; shape 2-2-3, 2 datasets; 1 error, 0 warnings\n",
       1},
      {"hidden_count_differs_and_runs_out", prediction_with("V.Par", with_line(vpar, 5, "4            'hidden'")),
       "V.Par",
       // Four hidden rows of 2 values: the fourth is line 4, which holds 3.
       "W.dat:4: error: the weights do not fit the shape 2-4-3 (2 inputs, 4 hidden, 3 outputs) of V.Par: the row "
       "of hidden neuron 4 (2 values) ends inside line 4, which holds 1 more value; Vosmerk stops with "
       "\"end-of-file during read\"\n"
       "W.dat:1: note: its rows fit the shape 2-3-3 (2 inputs, 3 hidden, 3 outputs); give the counts of the "
       "training run in V.Par\n"
       "qvcheck: V.Par: prediction parameter file; shape 2-4-3, 2 datasets; 1 error, 0 warnings\n",
       1},
      {"weight_file_that_does_not_exist", prediction_with("W.dat", std::nullopt), "V.Par",
       "V.Par:1: error: the weight file 'W.dat' does not exist: Vosmerk stops with \"file not found\"; check the "
       "name\n"
       "qvcheck: V.Par: prediction parameter file; shape 2-3-3, 2 datasets; 1 error, 0 warnings\n",
       1},
      {"results_file_is_the_dataset_file", prediction_with("V.Par", with_line(vpar, 3, "D.dat        'results'")),
       "V.Par",
       "V.Par:3: error: the results file is the dataset file: Vosmerk connects one file twice and the second "
       "connection stops the run with \"open failure\"; name another results file\n"
       "qvcheck: V.Par: prediction parameter file; shape 2-3-3, 2 datasets; 1 error, 0 warnings\n",
       1},
      {"results_file_in_a_directory_that_does_not_exist",
       prediction_with("V.Par", with_line(vpar, 3, "'nosub/R.Res' 'results'")), "V.Par",
       "V.Par:3: error: the results file 'nosub/R.Res' cannot be created: its directory does not exist and Vosmerk "
       "stops with \"file not found\"; create the directory or name another file\n"
       "qvcheck: V.Par: prediction parameter file; shape 2-3-3, 2 datasets; 1 error, 0 warnings\n",
       1},
      {"unquoted_label_with_a_blank", prediction_with("D.dat", with_line(datasets, 1, "0 0   both off")), "V.Par",
       "D.dat:1: error: line 1 holds 4 values, 1 more than dataset 1 needs (2 inputs, then a label; quote a label "
       "that holds blanks, commas or slashes): Vosmerk ignores the last 1; check the counts of the parameter file\n"
       "qvcheck: V.Par: prediction parameter file; shape 2-3-3, 2 datasets; 1 error, 0 warnings\n",
       1},
      {"decimal_comma_in_a_dataset", prediction_with("D.dat", with_line(datasets, 1, "0,5 0   'both off'")), "V.Par",
       "D.dat:1: error: '0,5' has a decimal comma: Vosmerk reads it as two values, 0 and 5 (a comma separates "
       "values), so the dataset gets other values than written; write 0.5\n"
       "qvcheck: V.Par: prediction parameter file; shape 2-3-3, 2 datasets; 1 error, 0 warnings\n",
       1},
      {"decimal_comma_in_the_weights", prediction_with("W.dat", with_line(weights, 2, " 0,3 0.4")), "V.Par",
       "W.dat:2: error: the weights do not fit the shape 2-3-3 (2 inputs, 3 hidden, 3 outputs) of V.Par: line 2 "
       "has a decimal comma in '0,3', which the read takes as two values; Vosmerk puts weights in the wrong places "
       "and prints outputs that mean nothing\n"
       "qvcheck: V.Par: prediction parameter file; shape 2-3-3, 2 datasets; 1 error, 0 warnings\n",
       1},
      {"weight_file_that_is_too_short", prediction_with("W.dat", without_line(weights, 8)), "V.Par",
       "W.dat:7: error: the weights do not fit the shape 2-3-3 (2 inputs, 3 hidden, 3 outputs) of V.Par: the file "
       "ends in the u2 row (3 values); Vosmerk stops with \"end-of-file during read\"\n"
       "W.dat:1: note: its rows fit no shape: check that it is a weight file written by Quendar\n"
       "qvcheck: V.Par: prediction parameter file; shape 2-3-3, 2 datasets; 1 error, 0 warnings\n",
       1},
      {"dataset_count_too_large", prediction_with("V.Par", with_line(vpar, 7, "3            'datasets'")), "V.Par",
       "D.dat:2: error: the file ends in dataset 3, which needs 3 values (2 inputs, then a label; quote a label "
       "that holds blanks, commas or slashes) and finds 0: Vosmerk stops with \"end-of-file during read\"; the "
       "file holds 2 whole datasets of the 3 the parameter file asks for\n"
       "qvcheck: V.Par: prediction parameter file; shape 2-3-3, 3 datasets; 1 error, 0 warnings\n",
       1},
      {"dataset_count_too_small", prediction_with("V.Par", with_line(vpar, 7, "1            'datasets'")), "V.Par",
       "D.dat:2: error: line 2 and the lines after it hold 3 values (1 whole dataset) that Vosmerk never reads: "
       "it reads only the 1 dataset the parameter file asks for; set the number of datasets (line 7 of V.Par) to "
       "2\n"
       "qvcheck: V.Par: prediction parameter file; shape 2-3-3, 1 dataset; 1 error, 0 warnings\n",
       1},
      {"prediction_record_without_remark", prediction_with("V.Par", with_line(vpar, 4, "2")), "V.Par",
       "V.Par:4: error: line 4 has no remark after its value: Vosmerk takes the first word of line 5 as the remark "
       "and skips the rest of that line, so every later value comes from the line after its own; add a remark "
       "such as 'inputs'\n"
       "V.Par:6: note: the number of hidden neurons is then read from line 6 as 3\n"
       "V.Par:7: note: the number of output neurons is then read from line 7 as 2\n"
       "V.Par:7: note: then the file ends before the number of datasets: Vosmerk stops with \"end-of-file during "
       "read\"\n"
       "qvcheck: V.Par: prediction parameter file; 1 error, 0 warnings\n",
       1},
  };
}

// What the program itself does with the same files, where a diagnostic says
// how its run ends: the checker must have seen what the program sees.
const std::map<std::string, int>& program_exit_statuses() {
  // The numbers go with the messages that the diagnostics quote: 24 for "end-of-file during read",
  // 29 for "file not found", 30 for "open failure", 59 for "list-directed I/O syntax error" and 64
  // for "input conversion error". A missing pattern file gives 24, not 29, because Quendar creates
  // it empty and then reads past its end. A case without an entry is checked but not run. A case
  // whose text says that the run never ends, such as zero_tolerance, must stay out, as its run
  // would not come back by itself.
  static const std::map<std::string, int> statuses{
      {"right_training_files", 0},
      {"right_prediction_files", 0},
      {"record_without_remark", 24},
      {"blank_parameter_line", 24},
      {"quote_not_closed_on_its_line", 24},
      {"quote_never_closed", 24},
      {"last_parameter_line_without_line_end", 24},
      {"parameter_file_too_short", 24},
      {"word_where_eta_is_read", 59},
      {"count_beyond_a_whole_number", 64},
      {"count_with_an_exponent_beyond_a_whole_number", 64},
      {"count_with_a_sign_inside", 64},
      {"eta_beyond_a_double", 64},
      {"target_beyond_a_single", 64},
      {"input_beyond_a_single", 64},
      {"weight_beyond_a_single", 64},
      {"pattern_file_that_does_not_exist", 24},
      {"name_longer_than_20_characters", 24},
      {"blank_name", 29},
      {"report_file_is_the_weight_file", 30},
      {"report_file_is_the_pattern_file", 30},
      {"report_file_in_a_directory_that_does_not_exist", 29},
      {"pattern_count_one_too_large", 24},
      {"pattern_that_runs_short", 24},
      {"word_in_a_pattern", 59},
      {"pattern_file_without_title", 24},
      {"blank_title_line", 24},
      {"title_quote_never_closed", 24},
      {"empty_pattern_file", 24},
      {"last_pattern_without_line_end", 24},
      {"hidden_count_differs_silently", 0},
      {"hidden_count_differs_and_runs_out", 24},
      {"weight_file_that_does_not_exist", 29},
      {"results_file_is_the_dataset_file", 30},
      {"results_file_in_a_directory_that_does_not_exist", 29},
      {"dataset_count_too_large", 24},
      {"prediction_record_without_remark", 24},
      {"weight_file_that_is_too_short", 24},
  };
  // The reference matters to the callers: MistakeTest takes find() from one call and end() from
  // another and compares them. That is valid only because both calls return the same static map.
  // With a map returned by value, the two iterators would belong to different objects.
  return statuses;
}

// GoogleTest finds this function through the namespace of its argument, so it must stay in the
// same namespace as Mistake. Without it, a failing case would be shown as a dump of the bytes of
// the struct rather than by its name.
void PrintTo(const Mistake& mistake, std::ostream* out) { *out << mistake.name; }

// The fixture holds no state. What a case works on lives in the scratch directories made inside
// the test body, so the cases can run in any order or alone.
class MistakeTest : public testing::TestWithParam<Mistake> {};

// Each case has two halves. The first compares the words and the status of the checker and the
// state of the directory with the table. The second, for cases listed in program_exit_statuses(),
// runs the real program on the same files and compares how it ends, so a diagnostic that promises
// an ending is held against the program itself.
TEST_P(MistakeTest, PrintsItsDiagnosticsAndChangesNoFile) {
  const Mistake& mistake = GetParam();
  test_support::ScratchDir dir;
  write_files(dir, mistake.files);
  // The snapshot has to lie between writing the files and running the checker. Taken earlier, it
  // would miss the files of the case, and taken later, it would already contain what the checker
  // did.
  const auto before = snapshot(dir);
  test_support::Result result = run_qvcheck(dir, {mistake.argument});
  EXPECT_EQ(result.output, mistake.expected);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exit_status, mistake.exit_status);
  // A file that the checker created shows up here as well as one it changed. This matters most for
  // cases such as pattern_file_that_does_not_exist, where Quendar itself would create the missing
  // file and the checker must find out the same without doing so.
  EXPECT_EQ(snapshot(dir), before) << "checking created or changed a file";

  auto status = program_exit_statuses().find(mistake.name);
  // A case without an entry ends here and passes on the checks above alone. That a mistyped name
  // in the map would also end up here unnoticed is what MistakeTable guards against.
  if (status == program_exit_statuses().end()) return;
  // The program gets a directory of its own with the files written afresh. The expectations above
  // do not stop the test when they fail, so the first directory may no longer be in its starting
  // state, and the program should not be judged on what a failed check left behind.
  test_support::ScratchDir run_dir;
  write_files(run_dir, mistake.files);
  const bool training = mistake.argument == "Q.Par";
  test_support::Result run = test_support::run_program(run_dir, training ? QUENDAR_PATH : VOSMERK_PATH,
                                                       mistake.argument + (training ? "\n1\n" : "\n"));
  // Only the status is compared, and the error text is printed to help with a failure. The two
  // hidden-count cases show what this tells apart. The 8 lines of W.dat were written for 3 hidden
  // neurons. With 2, the read needs 2 + 3 + 2 = 7 rows, finds enough values on each line and ends
  // with 0. With 4, it needs 4 + 3 + 2 = 9 rows and runs out of lines, which gives 24.
  EXPECT_EQ(run.exit_status, status->second) << run.errors;
}

// MistakeTest looks from a case to the map, so an entry whose case was renamed or removed would go
// unused without a word. This test looks the other way, from each entry to the cases, and prints
// the name that has no case.
TEST(MistakeTable, EveryProgramRunNamesACase) {
  // The table is kept in a local vector because the search below needs a begin and an end of the
  // same vector, and each call of mistakes() makes a new one. It also saves building the table
  // again for each entry.
  std::vector<Mistake> all = mistakes();
  for (const auto& entry : program_exit_statuses()) {
    const std::string& name = entry.first;
    // One side is a C string and the other a std::string, so this compares the text and not the
    // addresses. EXPECT rather than ASSERT lets the loop go on, so one run lists all names without
    // a case.
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const Mistake& m) { return m.name == name; })) << name;
  }
}

// ValuesIn copies the rows, so the temporary vector may go away afterwards. Registered this way,
// each case is a test of its own, such as
// Table/MistakeTest.PrintsItsDiagnosticsAndChangesNoFile/blank_name, and can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(Table, MistakeTest, testing::ValuesIn(mistakes()),
                         [](const testing::TestParamInfo<Mistake>& mistake) {
                           // The name generator has to return a std::string, hence the conversion
                           // from the C string of the case.
                           return std::string(mistake.param.name);
                         });

// The checker's connections take no lock: a program run can write a file
// while it is being checked, and a file locked by a run can be checked.
// (A run holds its lock only while it runs; here the lock is held by hand.)
TEST(Inspection, ChecksAFileThatARunHasLocked) {
  test_support::ScratchDir dir;
  write_files(dir, training_files());
  // The lock taken with flock belongs to this open file and not to the process or its children. A
  // lock that the checker asked for through its own opening of P.Pat would therefore be in
  // conflict with it, just as if another program held it.
  int fd = ::open(dir.file("P.Pat").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // LOCK_NB makes a lock that cannot be had fail at once, and the assertion then ends the test.
  // Without the flag, the call would wait and could hang the whole test program.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  // The checker must run before the descriptor is closed, since closing it gives up the lock and
  // the test would then show nothing.
  test_support::Result result = run_qvcheck(dir, {"Q.Par"});
  ::close(fd);
  // The same text as for right_training_files: the lock must leave no trace in the output, not
  // even a warning.
  EXPECT_EQ(result.output, "qvcheck: Q.Par: training parameter file" + training_summary_end + "0 errors, 0 warnings\n");
  EXPECT_EQ(result.exit_status, 0);
}

// --train and --predict decide the kind whatever the third record holds.
TEST(Kind, OptionsOverTheRecords) {
  test_support::ScratchDir dir;
  write_files(dir, training_files());
  test_support::Result result = run_qvcheck(dir, {"--predict", "Q.Par"});
  // Read as a prediction file, line 4 (Alpha) is a count and fine, but
  // 'P.Pat' is no weight file of the counts 0.9 -> 0, 2, 3.
  EXPECT_EQ(result.exit_status, 1);
  // Only the start of the closing line is looked for, because the kind is what this test is about.
  // The diagnostics that come before it follow from reading the wrong kind of file and are not
  // pinned down here. The full output is printed if the text is not found.
  EXPECT_NE(result.output.find("qvcheck: Q.Par: prediction parameter file"), std::string::npos) << result.output;
}

}  // namespace

namespace {

// Runs that a file's permissions must refuse: as the user nobody when the
// test runs as root, who is refused nothing.
test_support::Options refusable(const test_support::ScratchDir& dir) {
  ::chmod(dir.path().c_str(), 0755);
  // With mode 0755 set on the directory, another user can enter it and read the files but cannot
  // create one beside them. A test whose program has to create files as that user needs a wider
  // mode and sets up its own options, as OwnFileThatIsReadOnly does.
  test_support::Options options(dir.path());
  // Root may write to a file of mode 0444 in spite of its mode, so without this the cases below
  // would see no refusal when the tests run as root. An ordinary user is held by the mode even on
  // files of his own, because 0444 gives the owner no right to write either.
  options.unprivileged = true;
  return options;
}

// Callers must ask this before they compare anything. With either status, the result is not a
// verdict of the checker on the files, and the test is skipped rather than failed.
bool refused_to_drop_privileges(const test_support::Result& result) {
  return result.exit_status == test_support::cannot_drop_privileges || result.exit_status == 127;
}

// What the checker says a run would do, the run does.
TEST(Permissions, ResultsFileThatIsReadOnly) {
  test_support::ScratchDir dir;
  write_files(dir, prediction_files());
  // The file must exist beforehand, as the case is about a results file that can be opened for
  // reading but not for writing. A missing file would instead be a matter of the rights on the
  // directory.
  dir.write("R.Res", "old\n");
  // The mode is taken away only after the contents are written, because an ordinary user could not
  // write the file afterwards. A failed chmod ends the test, since the checker would then rightly
  // find nothing to report.
  ASSERT_EQ(::chmod(dir.file("R.Res").c_str(), 0444), 0);
  test_support::Result check = test_support::ProgramRun(QVCHECK_PATH, {"V.Par"}, refusable(dir)).finish();
  if (refused_to_drop_privileges(check)) GTEST_SKIP() << "cannot run as an unprivileged user here";
  // The closing line gives the full shape and both datasets: the weights and datasets are still
  // checked when the results file is refused, and its error is the only one.
  EXPECT_EQ(check.output,
            "V.Par:3: error: the results file 'R.Res' cannot be written: Vosmerk connects it for reading only and "
            "stops with \"write to READONLY file\" at its first record; make it writable or name another file\n"
            "qvcheck: V.Par: prediction parameter file; shape 2-3-3, 2 datasets; 1 error, 0 warnings\n");
  EXPECT_EQ(check.exit_status, 1);
  test_support::Options run = refusable(dir);
  // Vosmerk takes the name from standard input and gets no arguments, while the checker above took
  // it as an argument. The options are made anew for this run, so the checker ran without this
  // input.
  run.input = "V.Par\n";
  test_support::Result vosmerk = test_support::ProgramRun(VOSMERK_PATH, {}, run).finish();
  // 47 is the status that goes with "write to READONLY file". The connection itself succeeds for
  // reading, so the run gets as far as its first record before it stops, as the diagnostic says.
  EXPECT_EQ(vosmerk.exit_status, 47) << vosmerk.errors;
}

// An output file named by a directory: the run's connection is refused it.
TEST(OutputFile, ThatIsADirectory) {
  for (const bool training : {true, false}) {
    test_support::ScratchDir dir;
    write_files(dir, training
                         ? training_with("Q.Par", with_line(training_parameters, 2, "out          'report'"))
                         : prediction_with("V.Par", with_line(prediction_parameters, 3, "out          'results'")));
    // The directory takes the very name that the parameter file gives to the output file. This
    // sets the case apart from a name inside a directory that does not exist, which stops the
    // programs with "file not found" and status 29.
    std::filesystem::create_directory(dir.file("out"));
    const std::string parameter_file = training ? "Q.Par" : "V.Par";
    test_support::Result check = run_qvcheck(dir, {parameter_file});
    EXPECT_EQ(check.output,
              training ? "Q.Par:2: error: the report file 'out' is a directory: Quendar stops with \"open failure\"; "
                         "name a file\n"
                         "qvcheck: Q.Par: training parameter file" +
                             training_summary_end + "1 error, 0 warnings\n"
                       : "V.Par:3: error: the results file 'out' is a directory: Vosmerk stops with \"open failure\"; "
                         "name a file\n"
                         "qvcheck: V.Par: prediction parameter file; shape 2-3-3, 2 datasets; 1 error, 0 warnings\n");
    EXPECT_EQ(check.exit_status, 1);
    // The program runs in the directory that was just checked. Its outcome rests on the directory
    // named out, which is still in the place of the output file.
    test_support::Result run = test_support::run_program(dir, training ? QUENDAR_PATH : VOSMERK_PATH,
                                                         parameter_file + (training ? "\n1\n" : "\n"));
    // 30 is the status of "open failure", the message quoted in both diagnostics. The table
    // expects the same number where one file would be connected twice.
    EXPECT_EQ(run.exit_status, 30) << run.errors;
  }
}

// A directory where Quendar keeps one of its own files: every run stops at
// its connection, whatever the RANDOMIZE answer.
TEST(OwnFile, ThatIsADirectory) {
  // Neither name stands in Q.Par, so the diagnostic begins with the file name alone and has no
  // line number to point to. The closing line is the same for both: a directory called
  // FinalWeights.dat counts as no stored weights.
  for (const char* own : {"FinalWeights.dat", "error.dat"}) {
    test_support::ScratchDir dir;
    write_files(dir, training_files());
    std::filesystem::create_directory(dir.file(own));
    test_support::Result check = run_qvcheck(dir, {"Q.Par"});
    EXPECT_EQ(check.output, std::string(own) +
                                ": error: is a directory: Quendar connects a file of this name for itself and stops "
                                "with \"open failure\"; move the directory away\n"
                                "qvcheck: Q.Par: training parameter file" +
                                training_summary_end + "1 error, 0 warnings\n")
        << own;
    EXPECT_EQ(check.exit_status, 1) << own;
    // Missing or unfit stored weights still leave the answer 1 open, so they are no error to the
    // checker. A directory in the place of one of these files stops the run under both answers,
    // and running both is what backs the error and the exit status 1.
    for (const char* answer : {"1", "2"}) {
      test_support::Result run = test_support::run_program(dir, QUENDAR_PATH, std::string("Q.Par\n") + answer + "\n");
      EXPECT_EQ(run.exit_status, 30) << own << ", answer " << answer << ": " << run.errors;
    }
  }
}

// Quendar's own files, there but read-only: connected for reading only, the
// first record written to them ends the run.
TEST(Permissions, OwnFileThatIsReadOnly) {
  // Each file is made read-only in a directory of its own, so each check has exactly one error to
  // find and the program can be stopped only by that file.
  for (const char* own : {"error.dat", "FinalWeights.dat"}) {
    test_support::ScratchDir dir;
    write_files(dir, training_files());
    // The stored weights must be real ones that fit the shape 2-3-3, or a remark about their fit
    // would join the expected output. For error.dat an empty file will do. The comparison goes
    // through std::string because comparing two C strings with == would compare addresses.
    dir.write(own, own == std::string("FinalWeights.dat") ? weights : "");
    ASSERT_EQ(::chmod(dir.file(own).c_str(), 0444), 0);
    // The options are built by hand because refusable() would set the directory to 0755. The
    // unprivileged run could then not create its other files, such as the report, and might stop
    // there instead of at the read-only file.
    test_support::Options options(dir.path());
    options.unprivileged = true;
    ::chmod(dir.path().c_str(), 0777);  // the run may create its other files
    test_support::Result check = test_support::ProgramRun(QVCHECK_PATH, {"Q.Par"}, options).finish();
    // The skip returns from the whole test and not just from this turn of the loop, so the second
    // file is not tried either.
    if (refused_to_drop_privileges(check)) GTEST_SKIP() << "cannot run as an unprivileged user here";
    // With FinalWeights.dat, the closing line says that the stored weights fit and still counts
    // one error: reading them is possible, and only writing the new ones is refused. With
    // error.dat there are no stored weights, so the usual limit to the answer 1 is printed.
    EXPECT_EQ(
        check.output,
        std::string(own) +
            ": error: cannot be written: Quendar connects it for reading only and stops with \"write to "
            "READONLY file\" at its first record; make it writable or move it away\n"
            "qvcheck: Q.Par: training parameter file; shape 2-3-3, 4 patterns; " +
            (own == std::string("FinalWeights.dat") ? "stored weights fit"
                                                    : "no stored weights (only the RANDOMIZE answer 1 will work)") +
            "; 1 error, 0 warnings\n")
        << own;
    EXPECT_EQ(check.exit_status, 1) << own;
    // The same options now serve the program, which reads the name and the RANDOMIZE answer from
    // standard input. The input is set only here, after the checker has run with its argument.
    options.input = "Q.Par\n1\n";
    test_support::Result quendar = test_support::ProgramRun(QUENDAR_PATH, {}, options).finish();
    // 47 again stands for "write to READONLY file". Any other status would mean that the run was
    // stopped by something else than the mode of this file.
    EXPECT_EQ(quendar.exit_status, 47) << own << ": " << quendar.errors;
  }
}

// Here the directory exists but gives no right to create a file in it. The table has the
// neighbouring case of a directory that is missing, which is told in other words and ends the run
// with 29 instead of 9.
TEST(Permissions, ReportFileInADirectoryThatCannotBeWritten) {
  test_support::ScratchDir dir;
  // The name stands in apostrophes because of its slash. Unquoted, it would end there and the
  // report file would be sub, the directory itself, which is a different mistake.
  write_files(dir, training_with("Q.Par", with_line(training_parameters, 2, "'sub/Q.Rep' 'report file'")));
  std::filesystem::create_directory(dir.file("sub"));
  // Mode 0555 lets a user enter and list the directory but not create a file in it. Q.Rep is not
  // put there beforehand, because an existing file could be opened whatever the directory allows
  // and its own mode would then decide.
  ASSERT_EQ(::chmod(dir.file("sub").c_str(), 0555), 0);
  test_support::Result check = test_support::ProgramRun(QVCHECK_PATH, {"Q.Par"}, refusable(dir)).finish();
  if (refused_to_drop_privileges(check)) GTEST_SKIP() << "cannot run as an unprivileged user here";
  // The message has to tell a refused directory from a missing one, since the cure differs: here
  // the user must name a file in a directory that he may write to.
  EXPECT_EQ(check.output,
            "Q.Par:2: error: the report file 'sub/Q.Rep' cannot be created in its directory: Quendar stops with "
            "\"permission to access file denied\"; name a file in a directory you may write\n"
            "qvcheck: Q.Par: training parameter file" +
                training_summary_end + "1 error, 0 warnings\n");
  EXPECT_EQ(check.exit_status, 1);
  test_support::Options run = refusable(dir);
  run.input = "Q.Par\n1\n";
  test_support::Result quendar = test_support::ProgramRun(QUENDAR_PATH, {}, run).finish();
  // 9 is the status that goes with "permission to access file denied", the message quoted by the
  // checker.
  EXPECT_EQ(quendar.exit_status, 9) << quendar.errors;
}

}  // namespace
