/*
 * Builds the whole shape of an acquisition record in the constructor and afterwards only hands out
 * bounds-checked pointers into it, which stay valid for the life of the object because no vector
 * grows later.
 */
#include "hardware/chips/ostrel/ostrel_acq_rec.h"

#include <algorithm>

// Slices are raised to at least 1, which keeps the division below from dividing by zero.
cOstrelAcqRec::cOstrelAcqRec(int32_t records, int32_t points, int32_t perSlice, int32_t levels,
                             int32_t slices)
    : records_(std::max(records, 0)),
      points_(std::max(points, 0)),
      levels_(levels != 0 ? 1 : 0),
      slices_(std::max(slices, 1)),
      perSlice_(perSlice != 0 ? 1 : 0) {
  if (levels_) {
    // Level mode makes the pair table alone; Samples then finds an empty vector and returns null.
    pairs_.resize(static_cast<size_t>(records_) * slices_);
    return;
  }
  for (int32_t r = 0; r < records_; ++r)
    samples_.push_back(std::make_unique<sOstrelSampleRec>(points_));
  if (perSlice_)
    for (int32_t i = 0; i < records_ * slices_; ++i)
      sliceSamples_.push_back(std::make_unique<sOstrelSampleRec>(points_ / slices_));
}

sOstrelSampleRec* cOstrelAcqRec::Samples(int32_t record) {
  return record >= 0 && record < static_cast<int32_t>(samples_.size()) ? samples_[record].get()
                                                                       : nullptr;
}

sOstrelSampleRec* cOstrelAcqRec::SliceSamples(int32_t record, int32_t slice) {
  if (!perSlice_ || record < 0 || record >= records_ || slice < 0 || slice >= slices_)
    return nullptr;
  // With 80 slices, record 1 slice 3 lies at 83.
  return sliceSamples_[static_cast<size_t>(record) * slices_ + slice].get();
}

sOstrelLevelPair* cOstrelAcqRec::Pair(int32_t record, int32_t slice) {
  if (!levels_ || record < 0 || record >= records_ || slice < 0 || slice >= slices_)
    return nullptr;
  return &pairs_[static_cast<size_t>(record) * slices_ + slice];
}
