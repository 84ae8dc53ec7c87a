#pragma once

namespace network {

// The rounding rule of every computation: a formula is evaluated in double
// precision on operands widened exactly, and rounded to single precision only
// where its result is stored.
constexpr double wide(float value) { return value; }
constexpr float stored(double value) { return static_cast<float>(value); }

}  // namespace network
