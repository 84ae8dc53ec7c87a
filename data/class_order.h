#pragma once

#include <set>
#include <string>
#include <vector>

namespace data {

// The classes in the order of their output neurons: labels that are
// numbers first, in numeric order, then the others in byte order.
std::vector<std::string> sorted_classes(const std::set<std::string>& labels, char decimal_mark);

}  // namespace data
