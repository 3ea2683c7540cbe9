#pragma once

namespace velka::platform {

// Hands the pages the allocator keeps free back to the system. Caches that drop and refill
// all day (card pictures, shaped numbers) leave holes in the heap that the allocator keeps
// for itself, so the resident size of a client open all day would creep up to its highest
// fragmentation. Cheap to call often: does the work at most once every few seconds, and
// nothing where the allocator has no such call.
void releaseFreedMemory();

// From now on, blocks of 128 KiB and more (card pictures, backing stores) get pages of their
// own, given back when freed. glibc otherwise raises that bound to the largest block freed, and
// pictures made again and again as cards pass through the view then leave holes in the heap.
void keepLargeBlocksApart();

} // namespace velka::platform
