#pragma once
// A hint for blocks of many megabytes that are filled soon after they are
// allocated (a whole decoded sound): the system may back them with large
// pages, so filling one takes a few page faults instead of thousands. Only a
// hint: the block behaves the same either way, and nothing happens where the
// system has no such pages or the block is too small.
#include <cstddef>

namespace platform {

void AdviseLargeBlock(void* block, size_t bytes);

}  // namespace platform
