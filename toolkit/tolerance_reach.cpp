/*
 * Decides from the targets alone whether an Error Tolerance can ever stop a run, or stops it too
 * early. look() must first be called once for each target, to sum the least and the greatest error
 * it allows; tolerance_fault() then compares the tolerance with both sums and returns the first
 * fault that applies.
 */
#include "toolkit/tolerance_reach.h"

#include <algorithm>
#include <cmath>

#include "toolkit/number_text.h"

namespace toolkit {

void TargetBounds::look(double target) {
  // A target of 1.5 has a gap of 0.5 and adds 0.125 to the floor and 1.125 to the ceiling; a
  // target of 0 adds nothing and 0.5.
  const double gap = target < 0 ? -target : target > 1 ? target - 1 : 0;
  floor += gap * gap / 2;
  ceiling += std::max(target * target, (1 - target) * (1 - target)) / 2;
  ++errors;
}

std::optional<ToleranceFault> tolerance_fault(double tolerance, const TargetBounds& bounds) {
  // Without targets there is nothing to judge, and the division by `errors` below would have a
  // zero divisor.
  if (bounds.errors == 0) return std::nullopt;
  using Kind = ToleranceFault::Kind;
  const std::string t = shortest(tolerance);
  // Solves tolerance = errors * rms * rms / 2 for rms: 0.02 over 4 errors gives 0.1. A negative
  // tolerance has no such root and gets no figure.
  const std::string rms = tolerance >= 0
                              ? " (a root-mean-square output error of " +
                                    approximately(std::sqrt(2 * tolerance / static_cast<double>(bounds.errors))) + ")"
                              : "";
  if (tolerance < 0)
    return ToleranceFault{Kind::below_zero, "the Error Tolerance is " + t +
                                                ", below 0: only a sumerror that is not a number meets it, so the run "
                                                "never ends"};
  // Tested before the zero case, so a tolerance of 0 with targets outside [0, 1] is blamed on
  // those targets.
  if (bounds.floor > tolerance)
    return ToleranceFault{Kind::below_the_floor, "the targets outside [0, 1] keep sumerror at " +
                                                     approximately(bounds.floor) +
                                                     " or more, above the Error Tolerance " + t + rms +
                                                     ": no sweep reaches it and the run never ends"};
  if (tolerance == 0)
    return ToleranceFault{Kind::zero,
                          "the Error Tolerance is 0: only a sweep without any output error meets it, which logistic "
                          "outputs do not reach, so the run never ends"};
  // Equality counts, because outputs strictly between 0 and 1 keep the sum below the ceiling.
  if (tolerance >= bounds.ceiling)
    return ToleranceFault{Kind::above_the_ceiling,
                          "the Error Tolerance " + t + rms +
                              " is met by every sweep: with these targets sumerror stays "
                              "below " +
                              approximately(bounds.ceiling) +
                              ", so the run stops after its first sweep, before it has learnt"};
  return std::nullopt;
}

}  // namespace toolkit
