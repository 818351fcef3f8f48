// Change tracking of simulated register windows: a model that keeps change stamps for spans of
// its words (the simulated display board, for its frame buffer) also implements StampedModel,
// and a reader asks for the stamps of the spans it is about to read, to read again only those
// that changed.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat::mmio {

class StampedModel {
 public:
  virtual ~StampedModel() = default;
  // A stamp for each of `blocks` spans of `count` words, `stride` bytes apart (the spans
  // RegisterModel::ReadWordBlocks32 reads), into stamps. A span whose stamp is the same at two
  // calls was not written in between; a stamp taken before a read covers every write the read
  // may have missed. False when the model does not track these spans.
  virtual bool BlockStamps(uint32_t offset, size_t count, size_t blocks, uint32_t stride,
                           uint64_t* stamps) = 0;
};

// The change stamps of the spans LoadWordBlocks would read with the same arguments; false for
// plain memory and for a window whose model keeps none for them (the caller then reads them all).
bool LoadBlockStamps(const volatile uint32_t* p, size_t count, size_t blocks, size_t stride,
                     uint64_t* stamps);

}  // namespace plat::mmio
