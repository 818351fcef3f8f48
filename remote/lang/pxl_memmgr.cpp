/*
 * Provides an allocator as a table of function pointers over the C heap. pxl_create_memmgr fills
 * the table, and callers pass the manager back to each entry. The manager keeps no record of its
 * blocks, so destroying it frees only the table.
 */
#include "remote/lang/pxl_memmgr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

pxl_status pxl_reserved_op(void*) { return PXL_ERR_BAD_CALL; }

namespace {

int32_t mm_version(pxl_memmgr*) { return 0; }
void mm_destroy(pxl_memmgr* m) { std::free(m); }
// A zero size still asks for one byte, so a null result means only that the heap failed.
void* mm_allocate(pxl_memmgr*, size_t size) { return std::calloc(1, size ? size : 1); }
void* mm_allocate_zeroed(pxl_memmgr*, size_t count, size_t size) {
  // A product that does not fit is refused here rather than left to the heap.
  if (count == 0 || size == 0) return std::calloc(1, 1);
  if (count > std::numeric_limits<size_t>::max() / size) return nullptr;
  return std::calloc(count, size);
}
void* mm_reallocate(pxl_memmgr*, void* block, size_t size) {
  // Size zero becomes one because realloc with zero may free the block. Bytes gained by growing
  // are not cleared, unlike those of the allocate entries.
  return std::realloc(block, size ? size : 1);
}
void mm_release(pxl_memmgr*, void* block) { std::free(block); }
void mm_reserved6(pxl_memmgr*) {}
int32_t mm_reserved7(pxl_memmgr*) { return 0; }
int32_t mm_reserved8(pxl_memmgr*) { return 0; }

}  // namespace

pxl_memmgr* pxl_create_memmgr(intptr_t, intptr_t, intptr_t, intptr_t) {
  auto* m = static_cast<pxl_memmgr*>(std::calloc(1, sizeof(pxl_memmgr)));
  if (!m) return nullptr;
  m->version = mm_version;
  m->destroy = mm_destroy;
  m->allocate = mm_allocate;
  m->allocate_zeroed = mm_allocate_zeroed;
  m->reallocate = mm_reallocate;
  m->release = mm_release;
  m->reserved6 = mm_reserved6;
  m->reserved7 = mm_reserved7;
  m->reserved8 = mm_reserved8;
  return m;
}
