// A signal's stored codes read for a file: fetched through the signal's data strategy, since an
// acquired signal's record is made on demand and its main buffer holds no samples of it.
#pragma once
#include <cstdint>
#include <vector>

class cScopeSignal;

// The codes first..last of the signal's record in the current context, 16-bit or 32-bit wide
// (8-bit codes are widened to 16 bits; `width` says which); false when they cannot be had.
bool TakeSamples(const cScopeSignal& s, int32_t first, int32_t last, std::vector<uint8_t>& out,
                 uint32_t& width);

// Code i of samples taken `width` bytes wide.
int64_t SampleCode(const std::vector<uint8_t>& samples, uint32_t width, int64_t i);
