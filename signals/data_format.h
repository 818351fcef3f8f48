// Data format descriptors: the sample width of a record and its reserved top codes. Six constant
// descriptors exist; signals hold pointers to them, and waveform files carry their format code.
#pragma once
#include <cstdint>

struct sDataFormat {
  int32_t sizeClass;    // bytes per sample: 0 one, 1 two, 2 four
  int32_t reserved[4];  // the four reserved top codes, descending; reserved[2] is the no-data code
  int32_t lowest;       // lowest code
};

// Descriptor types.
constexpr int32_t kFormatSigned8 = 0;
constexpr int32_t kFormatSigned16 = 1;  // the default
constexpr int32_t kFormatUnsigned16 = 2;
constexpr int32_t kFormatSigned32 = 3;
constexpr int32_t kFormatBins32 = 4;
constexpr int32_t kFormatCounts32 = 5;

// The descriptor of a type 0-5; any other value gives the 16-bit signed one.
const sDataFormat* FormatDescriptorForType(int32_t type);
// The format code stored in waveform headers: 0 for one-byte samples, 3 for four-byte samples,
// 2 for the 16-bit unsigned descriptor and 1 otherwise (a null descriptor is the default one).
int32_t DataFormatCode(const sDataFormat* format);
// Bytes per sample (1, 2 or 4).
inline int32_t SampleBytes(const sDataFormat* format) { return format ? 1 << format->sizeClass : 2; }
// The code written into a record that holds no samples.
inline int32_t NoDataCode(const sDataFormat* format) {
  return format ? format->reserved[2] : FormatDescriptorForType(kFormatSigned16)->reserved[2];
}
