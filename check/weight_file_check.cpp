/*
 * Reads the file once for the given shape and collects its line ends on the way; other shapes are
 * proposed from those line ends alone, and a full read confirms each.
 */
#include "check/weight_file_check.h"

#include "check/shape_search.h"
#include "record_io/error_table.h"

namespace check {

WeightFileCheck check_weight_file(const std::string& file, network::NetworkShape shape) {
  WeightFileCheck check;
  LineEnds ends;
  check.fit = toolkit::fit_weight_file(file, shape, nullptr, [&ends](std::size_t values) { ends.add_line(values); });
  const bool value_is_the_point =
      check.fit.decimal_comma ||
      (check.fit.failure && check.fit.failure->number != record_io::ErrorNumber::end_of_file);
  // On this return searched is false while searched_all keeps its default of true, so searched_all
  // means something only together with searched.
  if (check.fit.fits || value_is_the_point) return check;
  check.searched = true;
  SearchWork work;
  for (network::NetworkShape other : shapes_that_fit(ends, shape, 3, &work))
    if (toolkit::fit_weight_file(file, other).fits) check.fitting.push_back(other);
  check.searched_all = !work.cut_short && !ends.too_many();
  return check;
}

}  // namespace check
