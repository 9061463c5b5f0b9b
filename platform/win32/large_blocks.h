#pragma once
// Large pages for memory that is filled soon after it is allocated. Where the
// system backs memory with 2 MB pages on request, filling a block takes one
// page fault per 2 MB instead of one per 4 KB, and on some systems (virtual
// machines above all) each of those faults costs far more than the writing.
// Both calls are hints: memory behaves the same either way.
#include <cstddef>

namespace platform {

// A block of many megabytes (a whole decoded sound): only the whole large
// pages inside it are advised; nothing happens where the system has no such
// pages or the block is too small.
void AdviseLargeBlock(void* block, size_t bytes);

// The process heap, once, before the program starts its threads: every
// thread allocates from the one heap, blocks below 32 MB come from it too,
// what is freed stays in it for the next load, and its first `reserve` bytes
// are advised for large pages. A level's load fills tens of megabytes of
// fresh memory (its files, their decoded blocks, meshes, textures, the
// collision tables), on the loader and its helper threads alike. True when
// the reserve was advised (also on later calls); false under a sanitizer's
// own allocator (which is left as it is) or where the system refuses the
// advice (the heap's other settings then stay).
bool UseLargePagesForHeap(size_t reserve);

// The pages of the heap's free blocks given back to the system (they read
// as zero when used again), the heap's top and its advice kept. The heap
// set up above keeps what is freed, so the blocks a load frees between the
// ones it keeps would otherwise stay resident through the race. Nothing
// happens under a sanitizer's own allocator.
void GiveBackFreeHeapPages();

}  // namespace platform
