// Cal-factor files: one Ostrel chip's calibration data of the Velmar block saved to and loaded
// from a text parameter file. The file opens with the block's revision under "Cal Factor Rev";
// the chip's fields follow, one "value name" line each, in the registry's order. A file is
// outside input: one that is not of this revision, is short, or holds a line that is not a
// number changes nothing.
#pragma once
#include <cstdint>

class cParamTextFile;
struct sFrameCalHeader;

namespace Velmar {

struct sCalFactorFile {
  sFrameCalHeader* header = nullptr;  // the Velmar calibration block
  cParamTextFile* file = nullptr;     // open for writing or reading

  // Chip n's (0-3) factors after the revision line.
  void WriteOstrelFactors(int32_t n);
  // 1 when the file was of the block's revision and chip n's factors were all read into the
  // block; else 0 and the block is unchanged.
  int32_t ReadOstrelFactors(int32_t n);
};

}  // namespace Velmar
