#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Whether a training run can stop at its Error Tolerance: the rule the
// checker tells of a parameter file and the import of the files it writes.
namespace toolkit {

// How low and how high the targets of a pattern file keep sumerror,
// whatever a logistic network's outputs in (0, 1): a target outside [0, 1]
// keeps half its squared distance to the nearest of 0 and 1 under it, and
// no target's error is more than its distance to the farther.
struct TargetBounds {
  double floor = 0.0;
  double ceiling = 0.0;
  std::size_t errors = 0;  // the targets looked at: patterns times outputs

  void look(double target);
};

// Why a run with these targets never stops at `tolerance`, or stops after
// its first sweep, before it has learnt.
struct ToleranceFault {
  enum class Kind { below_zero, below_the_floor, zero, above_the_ceiling };
  Kind kind;
  std::string text;  // "the Error Tolerance is -1, below 0: ..., so the run never ends"
};
std::optional<ToleranceFault> tolerance_fault(double tolerance, const TargetBounds& bounds);

}  // namespace toolkit
