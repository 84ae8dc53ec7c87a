#pragma once

// A count known only at run time handed to code that takes it as a
// template argument, so that a kernel's sums stay in registers whatever
// their number. Internal linkage, as the wide kernels that use it.

#include <cstddef>

namespace network {
namespace {

// kernel.template operator()<N>() for N = count, a count from 1 to Most
// (Most for any larger count).
template <std::size_t Most, class Kernel>
[[gnu::always_inline]] inline void with_vector_count(std::size_t count, Kernel&& kernel) {
  if constexpr (Most > 1) {
    if (count < Most) {
      with_vector_count<Most - 1>(count, kernel);
      return;
    }
  }
  kernel.template operator()<Most>();
}

}  // namespace
}  // namespace network
