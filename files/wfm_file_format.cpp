/*
 * Turns the bytes of a waveform file into a checked image in memory and back. ReadWfmFile runs in
 * file order: marker, file kind, check word and revision, then the header image through the reader
 * for that revision, which widens older layouts to the newest one, then the data and x blocks.
 * Block lengths are compared with what the source still holds before a vector grows, and the check
 * word is tested last because it covers the blocks. EncodeWfmFile goes the other way and writes
 * the newest revision.
 */
#include "files/wfm_file_format.h"

#include <cstring>

#include "signals/operator_kinds.h"

namespace {

constexpr size_t kRev6Bytes = 276;
constexpr size_t kRev7Bytes = 280;
constexpr int32_t kLayoutTag = 2;
constexpr int32_t kWfmFileFormatKindVersus = 4;
constexpr int32_t kWfmFileFormatKindDatabase = 7;
constexpr size_t kOldDerivationBytes = 48;

// Where the blocks of an older image lie: general block length, then the starts of the Y record,
// the two X records, the derivation record and the sample width.
struct sOldLayout {
  size_t general;
  size_t y;
  size_t x1;
  size_t x2;
  size_t derivation;
  size_t width;
};
// Each start is the one before plus that block's length: in revision 7, 72 + 52 = 124, 124 + 52 =
// 176, 176 + 52 = 228, and the 48-byte derivation record ends at 276, where the 4-byte width
// completes the 280 bytes. Revision 6 lies 4 bytes lower throughout.
constexpr sOldLayout kRev6Layout{68, 68, 120, 172, 224, 272};
constexpr sOldLayout kRev7Layout{72, 72, 124, 176, 228, 276};

// These offsets must match the packed members of sWfmImage, because WidenWfmImage copies by byte
// offset and not by member name.
constexpr size_t kAxisBytes = 52;
constexpr size_t kYAt = 76;
constexpr size_t kX1At = 128;
constexpr size_t kX2At = 180;
constexpr size_t kDerivationAt = 232;
constexpr size_t kWidthAt = 284;

// A short source fails here before anything is taken from it; the second test catches a source
// that delivers less than it promised.
bool ReadExact(cWfmByteSource& in, void* to, size_t count) {
  if (in.Remaining() < count) return false;
  return in.Read(to, count) == count;
}

bool ReadImage(cWfmByteSource& in, uint32_t revision, sWfmImage& image) {
  const size_t length = WfmImageBytes(revision);
  // The buffer has the size of the longest image, so any length from WfmImageBytes fits. Length 0
  // marks an unknown revision and must stop here, since WidenWfmImage would lay it out as revision
  // 7.
  uint8_t raw[kWfmImageBytes];
  if (length == 0 || !ReadExact(in, raw, length)) return false;
  WidenWfmImage(revision, raw, image);
  return image.header.two == kLayoutTag && image.header.acquiredData != 0;
}

template <class T>
void PutLe(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

}  // namespace

size_t cWfmMemorySource::Read(void* to, size_t count) {
  // The count is cut to what is left, so pos_ never passes count_ and Remaining() cannot wrap; at
  // the end of the memory this returns 0.
  const size_t n = count < count_ - pos_ ? count : count_ - pos_;
  if (n > 0) std::memcpy(to, bytes_ + pos_, n);
  pos_ += n;
  return n;
}

bool cReadWfmHdrInRevF::Read(cWfmByteSource& in, sWfmImage& image) { return ReadImage(in, 6, image); }
bool cReadWfmHdrInRevG::Read(cWfmByteSource& in, sWfmImage& image) { return ReadImage(in, 7, image); }
bool cReadWfmHdrInRevH::Read(cWfmByteSource& in, sWfmImage& image) { return ReadImage(in, 8, image); }

std::unique_ptr<cReadWfmHdrIn> MakeWfmHeaderReader(uint32_t revision) {
  switch (revision) {
    case 6:
      return std::make_unique<cReadWfmHdrInRevF>();
    case 7:
      return std::make_unique<cReadWfmHdrInRevG>();
    case 8:
      return std::make_unique<cReadWfmHdrInRevH>();
    default:
      return nullptr;
  }
}

size_t WfmImageBytes(uint32_t revision) {
  switch (revision) {
    case 6:
      return kRev6Bytes;
    case 7:
      return kRev7Bytes;
    case 8:
      return kWfmImageBytes;
    default:
      return 0;
  }
}

void WidenWfmImage(uint32_t revision, const uint8_t* raw, sWfmImage& image) {
  auto* out = reinterpret_cast<uint8_t*>(&image);
  if (revision == kWfmRevision) {
    std::memcpy(out, raw, kWfmImageBytes);
    return;
  }
  const sOldLayout& l = revision == 6 ? kRev6Layout : kRev7Layout;
  // Clearing first gives the gaps a defined value: bytes 68 to 75 for revision 6 or 72 to 75 for
  // revision 7, and the last derivation word at 280, which older images do not hold.
  std::memset(out, 0, kWfmImageBytes);
  std::memcpy(out, raw, l.general);
  std::memcpy(out + kYAt, raw + l.y, kAxisBytes);
  std::memcpy(out + kX1At, raw + l.x1, kAxisBytes);
  std::memcpy(out + kX2At, raw + l.x2, kAxisBytes);
  std::memcpy(out + kDerivationAt, raw + l.derivation, kOldDerivationBytes);
  std::memcpy(out + kWidthAt, raw + l.width, sizeof(uint32_t));
}

int32_t MapWfmFormatCode(int32_t code) {
  if (code >= 0 && code <= kWfmFormatCode32) return code;
  if (code == 4 || code == 5) return kWfmFormatCode32;
  return 1;
}

bool WfmHasXBlock(int32_t kind, int32_t operatorKind) {
  return RecordHasXBlock(kind, operatorKind);
}

int32_t WfmXWidth(int32_t kind, int32_t xFormatCode) {
  if (kind == 1 || kind == 3) return 2;
  return xFormatCode == 0 ? 1 : xFormatCode == kWfmFormatCode32 ? 4 : 2;
}

namespace {

// The rest of a colour-grade database file: a header of kind 7 and exactly the cells of the
// database it is loaded into.
eWfmReadError ReadDatabaseBody(cWfmByteSource& in, uint64_t cellBytes, sWfmFileImage& file) {
  const sWfmHeaderBlock& h = file.image.header;
  if (h.kind != kWfmFileFormatKindDatabase || (h.valid != 0 && h.valid != 1))
    return kWfmReadBadHeader;
  // The cells must fill the rest of the source exactly, so a file from a database with another
  // number of cells is refused before they are read.
  if (in.Remaining() < cellBytes) return kWfmReadTruncated;
  if (in.Remaining() != cellBytes) return kWfmReadBadSize;
  file.data.resize(static_cast<size_t>(cellBytes));
  if (!ReadExact(in, file.data.data(), file.data.size())) return kWfmReadTruncated;
  file.xBlock.clear();
  if (VerifyWfmDatabaseChecksum(file.checkWord, h, file.data.data(), file.data.size()) != 1)
    return kWfmReadBadCheckWord;
  return kWfmReadOk;
}

}  // namespace

eWfmReadError ReadWfmFile(cWfmByteSource& in, int32_t maxPoints, sWfmFileImage& file,
                          uint64_t databaseBytes) {
  uint8_t first = 0;
  if (!ReadExact(in, &first, 1)) return kWfmReadTruncated;
  if (first != kWfmMarker)
    return first == kWfmFileKindRecord || first == kWfmFileKindDatabase ? kWfmReadNoMarker : kWfmReadBadFileKind;
  if (!ReadExact(in, &file.fileKind, 1)) return kWfmReadTruncated;
  if (file.fileKind != kWfmFileKindRecord && file.fileKind != kWfmFileKindDatabase) return kWfmReadBadFileKind;
  if (file.fileKind == kWfmFileKindDatabase && databaseBytes == 0) return kWfmReadUnsupported;
  if (!ReadExact(in, &file.checkWord, sizeof file.checkWord)) return kWfmReadTruncated;
  if (!ReadExact(in, &file.revision, sizeof file.revision)) return kWfmReadTruncated;
  std::unique_ptr<cReadWfmHdrIn> reader = MakeWfmHeaderReader(file.revision);
  if (!reader) return kWfmReadBadRevision;
  // Tested apart from the reader, whose false then means a wrong layout tag or valid flag and not
  // a short file.
  if (in.Remaining() < WfmImageBytes(file.revision)) return kWfmReadTruncated;
  if (!reader->Read(in, file.image)) return kWfmReadBadHeader;

  sWfmHeaderBlock& h = file.image.header;
  if (file.fileKind == kWfmFileKindDatabase) return ReadDatabaseBody(in, databaseBytes, file);
  h.verticalFormat = MapWfmFormatCode(h.verticalFormat);
  for (sWfmHorizontalRecord& r : h.horizontal) r.formatCode = MapWfmFormatCode(r.formatCode);
  if (ValidateWfmHeader(h) != kWfmHeaderOk || h.kind == kWfmFileFormatKindVersus ||
      h.kind == kWfmFileFormatKindDatabase)
    return kWfmReadBadHeader;

  // The size of the record, checked before anything is allocated.
  const int32_t last = h.verticalCount;
  if (last < 0 || h.horizontal[0].pointCount != last || h.horizontal[1].pointCount != last) return kWfmReadBadSize;
  // The counts are last indices, so 999 stands for 1000 points; the sum is made in 64 bits because
  // a last index of 2147483647 would overflow an int32_t.
  const int64_t points = int64_t{last} + 1;
  if (points > maxPoints) return kWfmReadBadSize;
  const uint32_t width = file.image.sampleWidth;
  // Codes 0 to 2 are held as 16-bit samples, so 1000 points of format 1 need a width of 2 and 2000
  // data bytes.
  const uint32_t wantWidth = h.verticalFormat == kWfmFormatCode32 ? 4 : 2;
  if (width != wantWidth) return kWfmReadBadSize;
  const uint64_t dataBytes = static_cast<uint64_t>(points) * width;
  if (dataBytes > in.Remaining()) return kWfmReadTruncated;
  file.data.resize(static_cast<size_t>(dataBytes));
  if (!ReadExact(in, file.data.data(), file.data.size())) return kWfmReadTruncated;
  // The caller may pass an image it has used before, and a kind without an x block must not keep
  // the old one.
  file.xBlock.clear();
  if (WfmHasXBlock(h.kind, h.operatorKind)) {
    const uint64_t xBytes = static_cast<uint64_t>(points) * WfmXWidth(h.kind, h.horizontal[0].formatCode);
    if (xBytes > in.Remaining()) return kWfmReadTruncated;
    file.xBlock.resize(static_cast<size_t>(xBytes));
    if (!ReadExact(in, file.xBlock.data(), file.xBlock.size())) return kWfmReadTruncated;
  }
  if (VerifyWfmHeaderChecksum(file.checkWord, h, file.data.data(), file.data.size(), file.xBlock.data(),
                              file.xBlock.size()) != 1)
    return kWfmReadBadCheckWord;
  return kWfmReadOk;
}

int32_t WfmReadErrorMessage(eWfmReadError error) {
  constexpr int32_t kMessageUnknownFormat = 6;
  constexpr int32_t kMessageDataNotValid = 41;
  return error == kWfmReadBadFileKind ? kMessageUnknownFormat : kMessageDataNotValid;
}

std::string EncodeWfmFile(sWfmFileImage& file) {
  file.revision = kWfmRevision;
  // The revision goes into the header before the check word is made over it, and the caller's
  // image keeps these changes.
  file.image.header.reserved = static_cast<int32_t>(kWfmRevision);
  file.checkWord = file.fileKind == kWfmFileKindDatabase
                       ? MakeWfmDatabaseChecksum(file.image.header, file.data.data(), file.data.size())
                       : MakeWfmHeaderChecksum(file.image.header, file.data.data(), file.data.size(),
                                               file.xBlock.data(), file.xBlock.size());
  std::string out;
  out.reserve(kWfmDataOffset + file.data.size() + file.xBlock.size());
  out.push_back(static_cast<char>(kWfmMarker));
  out.push_back(static_cast<char>(file.fileKind));
  PutLe(out, file.checkWord);
  PutLe(out, file.revision);
  out.append(reinterpret_cast<const char*>(&file.image), kWfmImageBytes);
  out.append(reinterpret_cast<const char*>(file.data.data()), file.data.size());
  out.append(reinterpret_cast<const char*>(file.xBlock.data()), file.xBlock.size());
  return out;
}
