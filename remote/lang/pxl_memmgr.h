// The memory manager "memmgr": the allocator object every component is created through.
#pragma once

#include <cstddef>
#include <cstdint>

#include "remote/lang/pxl_base.h"

struct pxl_memmgr {
  int32_t (*version)(pxl_memmgr*);                                   // 0: 0
  void (*destroy)(pxl_memmgr*);                                      // 1
  void* (*allocate)(pxl_memmgr*, size_t size);                       // 2: zero-filled or null
  void* (*allocate_zeroed)(pxl_memmgr*, size_t count, size_t size);  // 3: zero-filled or null
  void* (*reallocate)(pxl_memmgr*, void* block, size_t size);        // 4
  void (*release)(pxl_memmgr*, void* block);                         // 5
  void (*reserved6)(pxl_memmgr*);                                    // 6: does nothing
  int32_t (*reserved7)(pxl_memmgr*);                                 // 7: false
  int32_t (*reserved8)(pxl_memmgr*);                                 // 8: 0
};

// A new manager on the process heap, or null. The four words are passed as 0 and unused.
pxl_memmgr* pxl_create_memmgr(intptr_t, intptr_t, intptr_t, intptr_t);

inline void* pxl_alloc(pxl_memmgr* m, size_t size) { return m->allocate(m, size); }
inline void pxl_free(pxl_memmgr* m, void* block) {
  if (block) m->release(m, block);
}
