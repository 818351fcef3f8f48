// The waveform file (".wfm"): one signal as the signal model keeps it. The file starts with '+',
// the file kind, the check word and the header revision; then the header image (the signal's
// 232-byte header block, its 52-byte derivation record and the sample width), the data block and,
// for some kinds, the x block. Revision 8 is written; revisions 6 and 7 are read and widened to
// revision 8.
//
// Reading is strict: a file is parsed whole into an sWfmFileImage and checked (lengths against
// the bytes that are there, before anything is allocated; format codes; sample width; check word)
// before any signal sees it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "signals/derived_signal.h"
#include "signals/scope_signal.h"

constexpr uint8_t kWfmMarker = '+';
constexpr uint8_t kWfmFileKindRecord = 1;
constexpr uint8_t kWfmFileKindDatabase = 5;
constexpr uint32_t kWfmRevision = 8;
constexpr size_t kWfmPreambleBytes = 8;  // marker, file kind, check word, revision
constexpr size_t kWfmImageBytes = 288;   // header block, derivation record, sample width
constexpr size_t kWfmDataOffset = kWfmPreambleBytes + kWfmImageBytes;

// The revision-8 header image.
#pragma pack(push, 1)
struct sWfmImage {
  sWfmHeaderBlock header;
  sDerivation derivation;
  uint32_t sampleWidth = 0;
};
#pragma pack(pop)
static_assert(sizeof(sWfmImage) == kWfmImageBytes);

// Where the bytes of a file come from.
class cWfmByteSource {
 public:
  virtual ~cWfmByteSource() = default;
  // Reads up to `count` bytes; the number read.
  virtual size_t Read(void* to, size_t count) = 0;
  // Bytes left to read.
  virtual uint64_t Remaining() const = 0;
};

// A byte source over memory (the caller keeps the bytes).
class cWfmMemorySource : public cWfmByteSource {
 public:
  cWfmMemorySource(const uint8_t* bytes, size_t count) : bytes_(bytes), count_(count) {}
  size_t Read(void* to, size_t count) override;
  uint64_t Remaining() const override { return count_ - pos_; }

 private:
  const uint8_t* bytes_;
  size_t count_;
  size_t pos_ = 0;
};

// The header readers: each reads its revision's image length from the source, widens it to the
// revision-8 image and accepts it only with layout tag 2 and a non-zero valid flag.
class cReadWfmHdrIn {
 public:
  virtual ~cReadWfmHdrIn() = default;
  virtual bool Read(cWfmByteSource& in, sWfmImage& image) = 0;
};
class cReadWfmHdrInRevF : public cReadWfmHdrIn {  // revision 6, 276 bytes
 public:
  bool Read(cWfmByteSource& in, sWfmImage& image) override;
};
class cReadWfmHdrInRevG : public cReadWfmHdrIn {  // revision 7, 280 bytes
 public:
  bool Read(cWfmByteSource& in, sWfmImage& image) override;
};
class cReadWfmHdrInRevH : public cReadWfmHdrIn {  // revision 8, 288 bytes
 public:
  bool Read(cWfmByteSource& in, sWfmImage& image) override;
};
// The reader of a revision; null for a revision other than 6, 7 and 8.
std::unique_ptr<cReadWfmHdrIn> MakeWfmHeaderReader(uint32_t revision);
// The image length a revision's reader reads (0 for others).
size_t WfmImageBytes(uint32_t revision);
// Widens a revision-6 or -7 image (`raw` holds WfmImageBytes(revision) bytes) to revision 8; the
// words the old revision lacks stay 0. Revision 8 is copied.
void WidenWfmImage(uint32_t revision, const uint8_t* raw, sWfmImage& image);

// A data format code as read: 0-3 stay, 4 and 5 (32-bit formats) become 3, anything else 1.
int32_t MapWfmFormatCode(int32_t code);
// Whether a record of this kind and operator kind carries an x block.
bool WfmHasXBlock(int32_t kind, int32_t operatorKind);
// Bytes per x value of a record (kinds 1 and 3: 2; otherwise by the x format code).
int32_t WfmXWidth(int32_t kind, int32_t xFormatCode);

// Why a file was refused.
enum eWfmReadError : int32_t {
  kWfmReadOk = 0,
  kWfmReadNoMarker,     // no leading '+'
  kWfmReadBadFileKind,  // a first byte other than '+', 1 and 5, or a file kind other than 1 and 5
  kWfmReadTruncated,    // a block shorter than its header says
  kWfmReadBadRevision,
  kWfmReadBadHeader,    // layout tag, valid flag, kind, counts, formats, scales
  kWfmReadBadSize,      // point count or sample width that does not fit
  kWfmReadBadCheckWord,
  kWfmReadUnsupported,  // a colour-grade database file where none can be read
};

// A whole waveform file.
struct sWfmFileImage {
  uint8_t fileKind = kWfmFileKindRecord;
  uint16_t checkWord = 0;
  uint32_t revision = kWfmRevision;
  sWfmImage image{};
  std::vector<uint8_t> data;
  std::vector<uint8_t> xBlock;
};

// Reads and checks a whole file. `maxPoints` bounds the record (the deepest record of the target).
// A colour-grade database file must hold exactly `databaseBytes` of hit cells (those of the
// database it is loaded into); with 0 such files are refused as unsupported.
eWfmReadError ReadWfmFile(cWfmByteSource& in, int32_t maxPoints, sWfmFileImage& file,
                          uint64_t databaseBytes = 0);
// The user message a read error shows: 6 for a foreign first byte or file kind, else 41.
int32_t WfmReadErrorMessage(eWfmReadError error);

// The file's bytes, with its check word made over the image and the blocks (revision 8).
std::string EncodeWfmFile(sWfmFileImage& file);
