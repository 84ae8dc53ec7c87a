#pragma once

namespace data {

// Has every large block of memory mapped on its own and handed back to the
// system the moment it is freed. An import frees large blocks stage by
// stage (a wide table's survey of its columns, the sample of its patterns);
// glibc's malloc would otherwise raise the size it maps from to the largest
// block freed so far and keep up to twice that free in its heap, megabytes
// held for nothing while the next stage peaks. Elsewhere it does nothing.
void hand_back_large_blocks();

}  // namespace data
