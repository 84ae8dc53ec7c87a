/*
 * Decides which table rows train and which test, and looks for long runs of one class in the
 * training order. The cases are tried in a fixed order: a second table wins over a split, a split
 * over another import, and with none of them all rows train. The note on runs works on the
 * finished assignment and needs the same rows and classes it was made from.
 */
#include "data/row_assignment.h"

#include "data/row_split.h"
#include "toolkit/counted.h"
#include "toolkit/number_text.h"
#include "toolkit/shown_text.h"

namespace data {
namespace {

// A long run of one class in the training rows: at least this many rows ...
constexpr std::size_t long_run_rows = 10;
// ... and at least this share of the training rows.
constexpr std::size_t long_run_share = 5;

}  // namespace

std::optional<RowAssignment> assign_rows(const ImportRequest& request, const TableRows& rows, const TableRows* test,
                                         const Classes* classes, bool other_import, toolkit::Findings& findings) {
  RowAssignment assignment;
  assignment.shuffled = request.seed.has_value();
  const std::optional<std::uint64_t> seed = assignment.shuffled ? request.seed : std::nullopt;
  if (test) {
    assignment.training = training_order(rows.size(), seed);
    // These indices count rows of the second table, not of `rows`; the flag set below tells the
    // two apart.
    for (std::size_t r = 0; r < test->size(); ++r) assignment.test.push_back(r);
    assignment.test_of_second_table = true;
  } else if (request.split) {
    // Without classes all rows share group 0, which is why the group count passed below is then 1.
    std::vector<std::size_t> group(rows.size(), 0);
    if (classes) group = classes->of_row;
    // A request with a split must carry a seed, which is read here without a check.
    RowSplit split = split_rows(group, classes ? classes->names.size() : 1, *request.split, *seed);
    // With a fraction of 0.1 and classes of 4 rows, round(0.4) is 0 for each class and no row is
    // left to test.
    if (split.test.empty()) {
      findings.error(request.csv_file, 0,
                     "--split " + toolkit::shortest(*request.split) + " holds out no row of " +
                         toolkit::counted(rows.size(), "row") +
                         (classes ? " (round(fraction * rows) of each class, and one row of each stays)"
                                  : " (round(fraction * rows), and one row stays)") +
                         "; give a larger fraction");
      return std::nullopt;
    }
    assignment.training = std::move(split.training);
    assignment.test = std::move(split.test);
  } else if (other_import) {
    for (std::size_t r = 0; r < rows.size(); ++r) assignment.test.push_back(r);
  } else {
    assignment.training = training_order(rows.size(), seed);
  }
  return assignment;
}

void note_long_runs(const ImportRequest& request, const RowAssignment& assignment, const TableRows& rows,
                    const Classes& classes, toolkit::Findings& findings) {
  const std::vector<std::size_t>& training = assignment.training;
  if (assignment.shuffled || training.empty()) return;
  // `p` is a place in the training order; of_row is indexed by table row, hence the step through
  // `training`.
  auto class_of = [&](std::size_t p) { return classes.of_row[training[p]]; };
  std::size_t longest = 0;
  std::size_t longest_start = 0;
  for (std::size_t start = 0; start < training.size();) {
    std::size_t end = start;
    while (end < training.size() && class_of(end) == class_of(start)) ++end;
    // Being strict, this keeps the earliest of several runs of equal length.
    if (end - start > longest) {
      longest = end - start;
      longest_start = start;
    }
    start = end;
  }
  // Multiplying avoids the rounding of a division. Of 60 training rows a run of 12 is noted, since
  // 12 * 5 = 60, but a run of 11 is not, since 55 is less than 60.
  if (longest < long_run_rows || longest * long_run_share < training.size()) return;
  findings.note(request.csv_file, rows.line_number(training[longest_start]),
                "the training rows keep the table's order, in which the classes come in long runs (" +
                    std::to_string(longest) + " rows of " + toolkit::echoed(classes.names[class_of(longest_start)]) +
                    " from here on): on-line training learns such an order poorly; give --seed N to shuffle them");
}

}  // namespace data
