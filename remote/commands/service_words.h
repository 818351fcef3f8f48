// The words the service commands pass to the acquisition interface's service operations: the
// parsed arguments as they come, and the command language's error number in the low 16 bits of
// the answer.
#pragma once
#include <cstdint>

#include "remote/lang/pxl_base.h"

inline pxl_status ServiceStatus16(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
inline intptr_t ServiceWord(const void* p) { return reinterpret_cast<intptr_t>(p); }
