#pragma once

namespace network {
// Internal linkage, so that each translation unit keeps its own copy: one
// compiled for a wider instruction set is never the copy the linker keeps
// for the portable path.
namespace {

// The rounding rule of every computation: a formula is evaluated in double
// precision on operands widened exactly, and rounded to single precision only
// where its result is stored.
constexpr double wide(float value) { return value; }
constexpr float stored(double value) { return static_cast<float>(value); }

}  // namespace
}  // namespace network
