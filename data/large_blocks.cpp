#include "data/large_blocks.h"

// The C library names itself in its headers.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace data {

void hand_back_large_blocks() {
#if defined(__GLIBC__)
  // glibc's own first threshold; a fixed one stays where it is set.
  constexpr int large = 128 * 1024;
  mallopt(M_MMAP_THRESHOLD, large);
#endif
}

}  // namespace data
