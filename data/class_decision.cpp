/*
 * Settles which classes an import has and turns each row's label into the index of its class. The
 * main table's labels are counted first, which decides whether the names of the first line apply.
 * The class list then comes from the other import or from the sorted labels, and its positions
 * become the indices that both tables are looked up in. Faults collect in the findings, and a
 * result is returned only when these hold no error.
 */
#include "data/class_decision.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>

#include "data/class_order.h"
#include "toolkit/counted.h"
#include "toolkit/shown_text.h"

namespace data {
namespace {

using toolkit::counted;
using toolkit::echoed;

// Stands for a label without a class; as the largest std::size_t it cannot be the index of one.
constexpr std::size_t no_class = std::numeric_limits<std::size_t>::max();

// A label as the import names its class: the name of the table's first
// line for a class number of scikit-learn's form.
std::string class_name(const std::string& label, const std::optional<std::vector<std::string>>& names) {
  if (!names) return label;
  char* end = nullptr;
  unsigned long k = std::strtoul(label.c_str(), &end, 10);
  // strtoul accepts a sign and reads an empty text as 0, so both are turned away here. With three
  // names "2" gives the third, while "3", "-1" and "2a" come back unchanged; a number too large
  // for strtoul gives its maximum and fails the range test.
  if (label.empty() || *end != '\0' || label[0] == '-' || label[0] == '+' || k >= names->size()) return label;
  return (*names)[k];
}

// The class of each row, or errors for the rows whose class is not among
// the classes.
std::vector<std::size_t> classes_of_rows(const TableRows& rows, const std::optional<std::vector<std::string>>& names,
                                         const std::map<std::string, std::size_t>& number, const std::string& among,
                                         toolkit::Findings& findings) {
  // Each distinct label text is looked up once and the rows share the result. Errors wait for the
  // loop over the rows, so a text that no row uses raises none.
  std::vector<std::size_t> of_label;
  for (const std::string& label : rows.label_texts) {
    auto known = number.find(class_name(label, names));
    of_label.push_back(known == number.end() ? no_class : known->second);
  }
  std::vector<std::size_t> of_row;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::size_t label = rows.labels[r];
    of_row.push_back(of_label[label]);
    if (of_label[label] == no_class)
      findings.repeated_error(rows.file + ":unknown class", rows.file, rows.line_number(r),
                              "the class " + echoed(class_name(rows.label_texts[label], names)) + " is not among " +
                                  among + ", so the network has no output for it");
  }
  return of_row;
}

}  // namespace

std::optional<Classes> decide_classes(const ImportRequest& request, const ColumnPlan& plan,
                                      const toolkit::ImportRecord* other, const TableRows& rows, const TableRows* test,
                                      toolkit::Findings& findings) {
  // Each label's rows: how many, and the line of the first.
  struct Held {
    std::size_t rows = 0;
    std::size_t first_line = 0;
  };
  std::map<std::string, Held> held;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    Held& h = held[rows.label_texts[rows.labels[r]]];
    if (h.rows++ == 0) h.first_line = rows.line_number(r);
  }
  std::optional<std::vector<std::string>> names = plan.class_names;
  if (names) {
    // The names hold for all labels or for none: a single label that class_name leaves unchanged,
    // such as a word or a number past the last name, drops them, and the labels then stand for
    // themselves.
    bool numbered = std::all_of(held.begin(), held.end(),
                                [&](const auto& entry) { return class_name(entry.first, names) != entry.first; });
    if (!numbered) {
      findings.note(request.csv_file, 1,
                    "the first line holds counts and " + counted(names->size(), "class name") +
                        ", but the classes are not numbered 0 to " + std::to_string(names->size() - 1) +
                        ": the labels name the classes");
      names.reset();
    }
  }
  Classes classes;
  // The other import's order is taken as it is, so an index means the same class in both. The
  // minimum of two classes and of two rows each is asked only of a list built here.
  if (other) {
    classes.names = other->classes;
  } else {
    std::set<std::string> labels;
    for (const auto& [label, h] : held) labels.insert(label);
    // Sorted by label before the names are put in: classes 0, 1, 2 keep that order even where
    // their names would sort differently.
    for (const std::string& label : sorted_classes(labels, request.decimal_comma ? ',' : '.'))
      classes.names.push_back(class_name(label, names));
    if (classes.names.size() < 2) {
      findings.error(request.csv_file, 0,
                     "the class column holds one class only, " + echoed(classes.names.front()) +
                         ": there is nothing to tell apart");
      return std::nullopt;
    }
    for (const auto& [label, h] : held)
      if (h.rows < 2)
        findings.error(request.csv_file, h.first_line,
                       "the class " + echoed(class_name(label, names)) +
                           " has one row only: a network cannot both learn it and be tested on it; give it more "
                           "rows or leave the row out");
  }
  std::map<std::string, std::size_t> number;
  for (std::size_t k = 0; k < classes.names.size(); ++k) number[classes.names[k]] = k;
  // Without another import every label of the main table is a class.
  classes.of_row = classes_of_rows(rows, names, number, "the classes of " + request.scale_from.value_or(""), findings);
  if (test)
    classes.of_test_row =
        classes_of_rows(*test, names, number, "the classes of the training rows of " + request.csv_file, findings);
  // Tested only here, so that one run reports single-row classes together with the unknown classes
  // of both tables.
  if (findings.errors() > 0) return std::nullopt;
  return classes;
}

}  // namespace data
