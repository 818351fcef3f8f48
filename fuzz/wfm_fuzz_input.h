// One input of the waveform file fuzz target, shared by the target and the unit test that replays
// its seeds.
//
// Input layout: the first byte selects the reader.
//   bit 0 clear: the rest is a binary waveform file, read with a record bound of 65536 points;
//   bit 0 set:   the rest is a text waveform, split into lines at "\n"; (byte >> 1) % 3 picks the
//                line form (Y only, "X,Y", "X<TAB>Y").
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/wfm_file_format.h"
#include "files/wfm_text_import.h"

namespace wfm_fuzz {

constexpr int32_t kMaxPoints = 65536;

// The reader's answer: the read error of a binary file, the parse result of a text.
inline int32_t RunOne(const uint8_t* data, size_t size) {
  if (size == 0) return -1;
  const uint8_t mode = data[0];
  ++data;
  --size;
  if ((mode & 1) == 0) {
    cWfmMemorySource in(data, size);
    sWfmFileImage file;
    return ReadWfmFile(in, kMaxPoints, file);
  }
  const auto form = static_cast<eWfmTextForm>((mode >> 1) % 3);
  size_t pos = 0;
  auto next = [&](std::string& line) {
    if (pos >= size) return false;
    size_t end = pos;
    while (end < size && data[end] != '\n') ++end;
    line.assign(reinterpret_cast<const char*>(data + pos), end - pos);
    pos = end + 1;
    return true;
  };
  sWfmTextImport text;
  const int32_t parsed = ParseWaveformText(next, form, kMaxPoints, text);
  if (parsed == 0) {
    sWfmHeaderBlock base{}, header{};
    std::vector<uint8_t> codes;
    BuildTextRecord(text, base, header, codes);
  }
  return parsed;
}

}  // namespace wfm_fuzz
