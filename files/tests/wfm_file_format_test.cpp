/*
 * Checks the waveform file's byte layout, check word and refusals by encoding a made-up record,
 * changing or cutting the bytes, and parsing them back from memory. A file is an 8-byte preamble
 * (marker, file kind, check word, revision), a 288-byte image of header, derivation record and
 * sample width, then the samples and, for kind 1, an x block. Encoding also stores the check word
 * in the record passed in, which the tests compare with one worked out by hand. The known model is
 * selected before records are made.
 */
#include "files/wfm_file_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "files/tests/wfm_test_util.h"

namespace wfm_file_format_test {

using wfmtest::MakeRecord;

// The source reads straight from the string, which must stay alive during the call. The default
// limit of 1 << 20 points lies far above the test records, so it decides nothing unless a test
// passes its own.
eWfmReadError Parse(const std::string& bytes, sWfmFileImage& out, int32_t maxPoints = 1 << 20) {
  cWfmMemorySource in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return ReadWfmFile(in, maxPoints, out);
}

// Overwrites a field in place without renewing the check word. A case that expects another reason
// than a bad check word therefore also shows that its test comes before the check word's. The copy
// by memcpy allows any alignment, but the field must lie inside the string.
template <class T>
void Put(std::string& bytes, size_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

// File offset of a header field.
constexpr size_t H(size_t headerOffset) { return kWfmPreambleBytes + headerOffset; }

TEST(WfmFileFormatTest, RecordOfAThousandPointsHasTheRevisionEightLayout) {
  wfmtest::SelectKnownModel();
  sWfmFileImage f = MakeRecord(1000);
  const std::string bytes = EncodeWfmFile(f);
  // 296 is the 8-byte preamble plus the 288-byte image; 1000 points of 2 bytes follow.
  ASSERT_EQ(bytes.size(), 296u + 2000u);
  EXPECT_EQ(bytes[0], '+');
  EXPECT_EQ(bytes[1], 1);
  // The low byte of a check word is the constant 0x01; only its high byte, at offset 3, depends on
  // the contents.
  EXPECT_EQ(static_cast<uint8_t>(bytes[2]), 0x01);
  uint32_t revision = 0;
  std::memcpy(&revision, bytes.data() + 4, 4);
  EXPECT_EQ(revision, 8u);
  int32_t headerRevision = 0;
  std::memcpy(&headerRevision, bytes.data() + H(4), 4);
  EXPECT_EQ(headerRevision, 8);

  sWfmFileImage back;
  ASSERT_EQ(Parse(bytes, back), kWfmReadOk);
  EXPECT_EQ(back.data, f.data);
  EXPECT_EQ(std::memcmp(&back.image, &f.image, sizeof f.image), 0);
  EXPECT_TRUE(back.xBlock.empty());

  // Kind 1 carries 2 bytes of x per point after the samples.
  sWfmFileImage x = MakeRecord(10, 1);
  const std::string xb = EncodeWfmFile(x);
  EXPECT_EQ(xb.size(), 296u + 20u + 20u);
  // `back` still holds the first record here, so the read also has to replace what an image held
  // before.
  ASSERT_EQ(Parse(xb, back), kWfmReadOk);
  EXPECT_EQ(back.xBlock, x.xBlock);
}

// The final check word over W0, W1, W2 and 0x0001, by hand.
uint16_t Final(uint16_t w0, uint16_t w1, uint16_t w2) {
  // The high byte is the negated sum, so the seven bytes summed and the high byte add up to 0
  // modulo 256. With W0 = 0x0001 and the other two 0, the sum is 2 and the result 0xFE01.
  const uint8_t sum = static_cast<uint8_t>((w0 & 0xFF) + (w0 >> 8) + (w1 & 0xFF) + (w1 >> 8) + (w2 & 0xFF) +
                                           (w2 >> 8) + 0x01);
  return static_cast<uint16_t>(0x0001 | (static_cast<uint8_t>(-sum) << 8));
}

// W2: the 232 header bytes as written (revision word 8).
uint16_t HeaderWord(sWfmHeaderBlock h) {
  // The header comes by value, so setting the revision for the sum leaves the caller's record as
  // it was.
  h.reserved = 8;
  uint8_t sum = 0;
  for (size_t i = 0; i < sizeof h; ++i) sum = static_cast<uint8_t>(sum + reinterpret_cast<const uint8_t*>(&h)[i]);
  return static_cast<uint16_t>(0x0001 | (static_cast<uint8_t>(-sum) << 8));
}

TEST(WfmFileFormatTest, CheckWordsFollowTheByteSums) {
  wfmtest::SelectKnownModel();
  // Three points: the sample word covers the first two (L = 2, 2 bytes each).
  sWfmFileImage f = MakeRecord(3);
  // The last point, 250 and 251, is there to be left out: including it would change the sum from
  // 10.
  const uint8_t samples[] = {1, 2, 3, 4, 250, 251};
  f.data.assign(samples, samples + 6);
  const uint16_t w0 = 0xF601;  // -(1 + 2 + 3 + 4) = 0xF6
  const std::string bytes = EncodeWfmFile(f);
  EXPECT_EQ(f.checkWord, Final(w0, 0, HeaderWord(f.image.header)));

  // Kind 1: W1 over the first last x 2 + 2 bytes of the x block (all of it).
  sWfmFileImage x = MakeRecord(3, 1);
  x.data.assign(samples, samples + 6);
  x.xBlock = {10, 20, 30, 40, 50, 60};
  EncodeWfmFile(x);
  // The last index is 2, so 2 x 2 + 2 = 6 bytes are covered. They add up to 210, and -210 is 0x2E
  // modulo 256, which makes W1 0x2E01.
  EXPECT_EQ(x.checkWord, Final(w0, 0x0001 | (static_cast<uint8_t>(-210) << 8), HeaderWord(x.image.header)));

  // A one-point record sums no sample bytes: W0 = 0x0001; with the valid flag 0, W0 = 0.
  sWfmFileImage one = MakeRecord(1);
  EncodeWfmFile(one);
  EXPECT_EQ(one.checkWord, Final(0x0001, 0, HeaderWord(one.image.header)));
  // The header is copied after encoding and only its valid flag cleared, so the zero W0 comes from
  // the flag and not from missing samples.
  sWfmHeaderBlock noData = one.image.header;
  noData.acquiredData = 0;
  EXPECT_EQ(MakeWfmHeaderChecksum(noData, one.data.data(), 2, nullptr, 0), Final(0, 0, HeaderWord(noData)));

  // A covered byte flipped fails the check; the last point is not covered.
  for (size_t at : {size_t{296}, size_t{299}, H(20), H(100), H(200)}) {
    std::string bad = bytes;
    bad[at] = static_cast<char>(bad[at] ^ 0x20);
    sWfmFileImage out;
    EXPECT_EQ(Parse(bad, out), kWfmReadBadCheckWord) << at;
  }
  std::string lastPoint = bytes;
  // Offset 300 is 296 + 2 x 2, the first byte of the third point.
  lastPoint[300] = static_cast<char>(lastPoint[300] ^ 0x20);
  sWfmFileImage out;
  EXPECT_EQ(Parse(lastPoint, out), kWfmReadOk);
}

TEST(WfmFileFormatTest, OlderRevisionsWidenWithTheMissingWordsZero) {
  wfmtest::SelectKnownModel();
  sWfmFileImage f = MakeRecord(4);
  // A nonzero value is needed here, so that a revision that carries the word can be told from
  // revision 6, where it must widen to 0.
  f.image.header.displayedLastIndex = 3;  // general word 68
  f.image.header.filterFlags = 0;         // general word 72 (revision 8 only)
  EncodeWfmFile(f);
  const auto* full = reinterpret_cast<const uint8_t*>(&f.image);
  struct Case {
    uint32_t revision;
    size_t general;  // general block bytes the revision holds
  };
  // The image takes 276, 280 and 288 bytes: the general block, 156 bytes of axis records, 48 or 52
  // bytes of derivation record and 4 of sample width.
  for (const Case& c : {Case{6, 68}, Case{7, 72}, Case{8, 76}}) {
    std::vector<uint8_t> raw;
    raw.insert(raw.end(), full, full + c.general);
    raw.insert(raw.end(), full + 76, full + 232);  // three axis records
    raw.insert(raw.end(), full + 232, full + 232 + (c.revision == 8 ? 52 : 48));
    raw.insert(raw.end(), full + 284, full + 288);
    ASSERT_EQ(raw.size(), WfmImageBytes(c.revision)) << c.revision;
    sWfmImage wide;
    // The fill shows up in any word the widening leaves untouched, so the missing words have to be
    // set to 0 and not merely skipped.
    std::memset(&wide, 0xEE, sizeof wide);
    WidenWfmImage(c.revision, raw.data(), wide);
    // The axis records sit right behind a general block of varying length, so they match only if
    // they were moved to offset 76.
    EXPECT_EQ(std::memcmp(&wide.header.verticalCount, &f.image.header.verticalCount, 232 - 76), 0) << c.revision;
    EXPECT_EQ(wide.sampleWidth, 2u);
    EXPECT_EQ(wide.header.displayedLastIndex, c.revision == 6 ? 0 : 3);
    EXPECT_EQ(wide.header.filterFlags, 0u);
    // Word 11 is the last one in a 48-byte derivation record; word 12 exists in revision 8 only.
    EXPECT_EQ(wide.derivation.words[11], 111);
    EXPECT_EQ(wide.derivation.words[12], c.revision == 8 ? 112 : 0);

    // A whole file of that revision reads (the check word made over the widened header).
    sWfmFileImage old = f;
    old.image = wide;
    // Encoded for its check word alone, the returned bytes being dropped. The file below is put
    // together by hand from the short image, because the encoder writes revision 8.
    EncodeWfmFile(old);
    std::string bytes;
    bytes.push_back('+');
    bytes.push_back(1);
    bytes.append(reinterpret_cast<const char*>(&old.checkWord), 2);
    bytes.append(reinterpret_cast<const char*>(&c.revision), 4);
    bytes.append(reinterpret_cast<const char*>(raw.data()), raw.size());
    bytes.append(reinterpret_cast<const char*>(f.data.data()), f.data.size());
    sWfmFileImage out;
    EXPECT_EQ(Parse(bytes, out), kWfmReadOk) << c.revision;
  }
}

TEST(WfmFileFormatTest, FormatCodesMapAsRead) {
  struct Case {
    int32_t code;
    int32_t mapped;
  };
  // Codes 4 and 5 fall back to 3, and a code outside 0 to 5 gives 1.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 3}, Case{5, 3}, Case{6, 1},
                        Case{-1, 1}, Case{255, 1}})
    EXPECT_EQ(MapWfmFormatCode(c.code), c.mapped) << c.code;
}

TEST(WfmFileFormatTest, BadFilesAreRefusedWithTheirReason) {
  wfmtest::SelectKnownModel();
  // With 100 points the samples fill bytes 296 to 495 and the x block 496 to 695, the boundaries
  // the cuts below aim at.
  sWfmFileImage base = MakeRecord(100, 1);  // kind 1: an x block after the samples
  const std::string good = EncodeWfmFile(base);
  ASSERT_EQ(good.size(), 296u + 200u + 200u);
  struct Case {
    const char* name;
    std::function<void(std::string&)> change;
    eWfmReadError expected;
  };
  auto cut = [](size_t n) { return [n](std::string& b) { b.resize(n); }; };
  const float inf = std::numeric_limits<float>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"empty", cut(0), kWfmReadTruncated},
      {"marker only", cut(1), kWfmReadTruncated},
      {"in the check word", cut(3), kWfmReadTruncated},
      {"before the revision", cut(4), kWfmReadTruncated},
      {"in the revision", cut(6), kWfmReadTruncated},
      {"before the header", cut(8), kWfmReadTruncated},
      {"in the general block", cut(50), kWfmReadTruncated},
      {"in an axis record", cut(H(150)), kWfmReadTruncated},
      {"in the derivation record", cut(H(240)), kWfmReadTruncated},
      {"in the sample width", cut(H(286)), kWfmReadTruncated},
      {"before the data", cut(296), kWfmReadTruncated},
      {"in the data", cut(396), kWfmReadTruncated},
      {"before the x block", cut(496), kWfmReadTruncated},
      {"in the x block", cut(695), kWfmReadTruncated},
      {"revision 5", [](std::string& b) { Put<uint32_t>(b, 4, 5); }, kWfmReadBadRevision},
      {"revision 9", [](std::string& b) { Put<uint32_t>(b, 4, 9); }, kWfmReadBadRevision},
      {"file kind 0", [](std::string& b) { b[1] = 0; }, kWfmReadBadFileKind},
      {"file kind 2", [](std::string& b) { b[1] = 2; }, kWfmReadBadFileKind},
      {"file kind 255", [](std::string& b) { b[1] = static_cast<char>(255); }, kWfmReadBadFileKind},
      {"no marker", [](std::string& b) { b[0] = 1; }, kWfmReadNoMarker},
      {"foreign first byte", [](std::string& b) { b[0] = 'A'; }, kWfmReadBadFileKind},
      {"last index 0x7FFFFFFF", [](std::string& b) { Put<int32_t>(b, H(76), 0x7FFFFFFF); }, kWfmReadBadHeader},
      {"last index negative", [](std::string& b) { Put<int32_t>(b, H(76), -5); }, kWfmReadBadHeader},
      {"no points",
       [](std::string& b) {
         // All three axis records get the same last index. Changing one alone is caught as a bad
         // header or as a disagreement, and the point count itself would not be what is tested. An
         // index of -1 means 0 points.
         for (size_t at : {H(76), H(128), H(180)}) Put<int32_t>(b, at, -1);
       },
       kWfmReadBadSize},
      {"beyond the file",
       [](std::string& b) {
         // 5001 points stay under the default limit and the three records agree, so only the
         // missing bytes can stop the read.
         for (size_t at : {H(76), H(128), H(180)}) Put<int32_t>(b, at, 5000);
       },
       kWfmReadTruncated},
      {"axis records disagree", [](std::string& b) { Put<int32_t>(b, H(180), 98); }, kWfmReadBadSize},
      {"sample width 0", [](std::string& b) { Put<uint32_t>(b, H(284), 0); }, kWfmReadBadSize},
      {"sample width 1", [](std::string& b) { Put<uint32_t>(b, H(284), 1); }, kWfmReadBadSize},
      {"sample width 3", [](std::string& b) { Put<uint32_t>(b, H(284), 3); }, kWfmReadBadSize},
      {"sample width 8", [](std::string& b) { Put<uint32_t>(b, H(284), 8); }, kWfmReadBadSize},
      {"width 4 for 16-bit samples", [](std::string& b) { Put<uint32_t>(b, H(284), 4); }, kWfmReadBadSize},
      {"layout tag 3", [](std::string& b) { Put<int32_t>(b, H(36), 3); }, kWfmReadBadHeader},
      {"valid flag 0", [](std::string& b) { Put<int32_t>(b, H(24), 0); }, kWfmReadBadHeader},
      {"kind 9", [](std::string& b) { Put<int32_t>(b, H(8), 9); }, kWfmReadBadHeader},
      {"versus kind", [](std::string& b) { Put<int32_t>(b, H(8), 4); }, kWfmReadBadHeader},
      {"infinite range", [inf](std::string& b) { Put<float>(b, H(80), inf); }, kWfmReadBadHeader},
      {"NaN increment", [nan](std::string& b) { Put<double>(b, H(92), nan); }, kWfmReadBadHeader},
      {"NaN x origin", [nan](std::string& b) { Put<double>(b, H(128 + 24), nan); }, kWfmReadBadHeader},
      {"data-present flag 2", [](std::string& b) { Put<int32_t>(b, H(12), 2); }, kWfmReadBadCheckWord},
      {"unknown source model", [](std::string& b) { Put<int32_t>(b, H(0), 30); }, kWfmReadBadCheckWord},
      {"x block changed", [](std::string& b) { b[500] = 0x12; }, kWfmReadBadCheckWord},
      {"colour-grade database", [](std::string& b) { b[1] = 5; }, kWfmReadUnsupported},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so a change never carries over to the next.
    std::string bytes = good;
    c.change(bytes);
    sWfmFileImage out;
    EXPECT_EQ(Parse(bytes, out), c.expected) << c.name;
  }
  // The target's depth bounds the record.
  sWfmFileImage out;
  // The limit is inclusive: 100 points are refused at 99 and read at 100.
  EXPECT_EQ(Parse(good, out, 99), kWfmReadBadSize);
  EXPECT_EQ(Parse(good, out, 100), kWfmReadOk);
}

TEST(WfmFileFormatTest, ReadErrorsShowTheirMessages) {
  // A wrong file kind has a message of its own; the reasons listed below share message 41, so the
  // user is not told which of them it was.
  EXPECT_EQ(WfmReadErrorMessage(kWfmReadBadFileKind), 6);
  for (eWfmReadError e : {kWfmReadNoMarker, kWfmReadTruncated, kWfmReadBadRevision, kWfmReadBadHeader,
                          kWfmReadBadSize, kWfmReadBadCheckWord})
    EXPECT_EQ(WfmReadErrorMessage(e), 41) << e;
}

}  // namespace
