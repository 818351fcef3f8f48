/*
 * Saves one Ostrel chip's calibration fields as text lines and loads them back. Both directions
 * build the same registry through ChipLayout and walk its entries in order, so lines and fields
 * are matched by position; past the revision line the names are read but not compared. Loading
 * fills a copy of the channel record and assigns it to the block only after the last field has
 * been read.
 */
#include "families/velmar/velmar_cal_factor_file.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "calibration/cal_layout.h"
#include "calibration/param_text/param_text_file.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_cal_registry.h"

namespace Velmar {

namespace velmar_cal_factor_file {

constexpr const char kRevName[] = "Cal Factor Rev";
// ReadOstrelFactors compares the scanned name with this first word of kRevName, not with the whole
// name, so the two constants must change together.
constexpr const char kRevWord[] = "Cal";
constexpr size_t kNameChars = 64;
// A line scanned whole: its value and its name.
constexpr int32_t kValueAndName = 2;

sVelmarCalBlock& BlockOf(sFrameCalHeader* header) {
  // Valid only when the header is the start of a whole sVelmarCalBlock, since callers go on to
  // index vert behind it.
  return *reinterpret_cast<sVelmarCalBlock*>(header);
}

// The registry of chip n's fields over `vert`.
std::unique_ptr<cCalLayout> ChipLayout(sVelmarVertChanCal& vert, int32_t n) {
  // The entries keep addresses inside `vert`, so `vert` must outlive the returned layout.
  auto layout = std::make_unique<cCalLayout>(&vert, static_cast<uint32_t>(sizeof vert));
  DescribeOstrelChipFields(*layout, vert, n);
  return layout;
}

void WriteField(cParamTextFile& f, const sASCIICalEntry& e) {
  switch (e.type) {
    case kCalFieldFloat: {
      float v;
      std::memcpy(&v, e.address, sizeof v);
      f.WriteFloat(e.name, v);
      break;
    }
    case kCalFieldUInt8: f.WriteInt(e.name, *static_cast<const uint8_t*>(e.address)); break;
    case kCalFieldInt32: {
      uint32_t v;
      std::memcpy(&v, e.address, sizeof v);
      f.WriteUnsigned(e.name, v);
      break;
    }
    // Signed words and flags, 4 bytes each. The chip registry holds no doubles, which would not
    // fit this path.
    default: {
      int32_t v;
      std::memcpy(&v, e.address, sizeof v);
      f.WriteInt(e.name, v);
      break;
    }
  }
}

// Reads one field's line into `at` (the field's place in a copy); false for a line that is
// missing, does not scan whole or is out of the field's range.
bool ReadField(cParamTextFile& f, const sASCIICalEntry& e, uint8_t* at) {
  char name[kNameChars];
  switch (e.type) {
    case kCalFieldFloat: {
      float v = 0;
      if (f.ReadFloat(&v, name, sizeof name) != kValueAndName || !std::isfinite(v)) return false;
      std::memcpy(at, &v, sizeof v);
      return true;
    }
    case kCalFieldInt32: {
      uint32_t v = 0;
      if (f.ReadUnsigned(&v, name, sizeof name) != kValueAndName) return false;
      std::memcpy(at, &v, sizeof v);
      return true;
    }
    case kCalFieldUInt8: {
      int32_t v = 0;
      // The range is tested before the narrowing cast, which would otherwise turn 256 into 0.
      if (f.ReadInt(&v, name, sizeof name) != kValueAndName || v < 0 || v > UINT8_MAX)
        return false;
      *at = static_cast<uint8_t>(v);
      return true;
    }
    default: {
      int32_t v = 0;
      if (f.ReadInt(&v, name, sizeof name) != kValueAndName) return false;
      std::memcpy(at, &v, sizeof v);
      return true;
    }
  }
}

}  // namespace velmar_cal_factor_file

void sCalFactorFile::WriteOstrelFactors(int32_t n) {
  using namespace velmar_cal_factor_file;
  if (!header || !file || n < 0 || n >= kVelmarChannels) return;
  sVelmarCalBlock& block = BlockOf(header);
  file->WriteInt(kRevName, header->rev);
  const auto layout = ChipLayout(block.vert[n], n);
  for (const auto& e : layout->Entries()) WriteField(*file, *e);
}

int32_t sCalFactorFile::ReadOstrelFactors(int32_t n) {
  using namespace velmar_cal_factor_file;
  if (!header || !file || n < 0 || n >= kVelmarChannels) return 0;
  int32_t rev = -1;
  char word[kNameChars] = {};
  if (file->ReadInt(&rev, word, sizeof word) != kValueAndName) return 0;
  if (std::strcmp(word, kRevWord) != 0 || rev != header->rev) return 0;
  sVelmarVertChanCal& vert = BlockOf(header).vert[n];
  // Read into a copy: a short or broken file leaves the block as it was.
  auto copy = std::make_unique<sVelmarVertChanCal>(vert);
  // Built over the copy, so the entry addresses that ReadField fills lie in the copy and not in
  // the block.
  const auto layout = ChipLayout(*copy, n);
  for (const auto& e : layout->Entries())
    if (!ReadField(*file, *e, static_cast<uint8_t*>(e->address))) return 0;
  vert = *copy;
  return 1;
}

}  // namespace Velmar
