#pragma once

#include <cstdint>

namespace network {

// The layer sizes, as each program reads them from its parameter file.
// Nothing checks them: a count of zero or below makes its loops run zero times.
struct NetworkShape {
  std::int32_t inputs = 0;
  std::int32_t hidden = 0;
  std::int32_t outputs = 0;
};

}  // namespace network
