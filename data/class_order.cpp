/*
 * Gives each label a key of kind, number and text and sorts by it, so that "b", "10", "a", "2"
 * come out as 2, 10, a, b.
 */
#include "data/class_order.h"

#include <algorithm>

#include "data/number_field.h"

namespace data {

std::vector<std::string> sorted_classes(const std::set<std::string>& labels, char decimal_mark) {
  struct Keyed {
    bool text;
    double number;
    std::string label;
  };
  std::vector<Keyed> keyed;
  for (const std::string& label : labels) {
    std::optional<std::string> number = plain_number(label, decimal_mark);
    keyed.push_back({!number, number ? number_value(*number) : 0.0, label});
  }
  // Labels of the same number ("1" and "1.0") keep byte order between them.
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    // Past this line both labels are of one kind, so the 0.0 stored for a text is never compared
    // as a number. Labels in a set are distinct, so the last comparison leaves no ties.
    if (a.text != b.text) return !a.text;
    if (!a.text && a.number != b.number) return a.number < b.number;
    return a.label < b.label;
  });
  std::vector<std::string> sorted;
  for (Keyed& k : keyed) sorted.push_back(std::move(k.label));
  return sorted;
}

}  // namespace data
