// The waveform transfer's producers over a record of known codes: the byte map, the word orders,
// the text values and reserved codes, the range a start and size pick, pairs, pods and the chunk
// limits of a long text reply.
#include "files/waveform_transfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace waveform_transfer_test {

// The kind is handed over beside the record and not stored in it, so the tests can prepare the
// same codes as several kinds and see which formats are refused.
constexpr int32_t kKindPlain = 0;
constexpr int32_t kKindDigital = 2;
constexpr int32_t kKindVersus = 4;
constexpr int32_t kKindHistogram = 5;
constexpr int32_t kKindColourGrade = 7;

// Owns the codes a transfer record points at. The pointer stays good only while this object lives
// and its vector does not grow, so fill `codes` first and call `record()` afterwards.
struct Record {
  std::vector<int16_t> codes;
  sTransferRecord record() const {
    sTransferRecord r;
    r.codes = reinterpret_cast<const uint8_t*>(codes.data());
    r.points = static_cast<int64_t>(codes.size());
    r.width = 2;
    // With this increment and origin a code is worth code x 0.001 + 0.5: code 0 gives 0.5 and code
    // 100 gives 0.6, the values the text tests look for.
    r.increment = 0.001;
    r.origin = 0.5;
    r.decadeExponent = -4;
    return r;
  }
};

// Runs the producer to its end with `room` per call; the calls' outputs joined.
std::string Produce(const sTransferSetup& s, uint32_t room, std::vector<size_t>* chunks = nullptr) {
  std::string all;
  std::vector<uint8_t> buffer(room);
  // The bound turns a producer that never reports its end into a test failure instead of a hang.
  for (int guard = 0; guard < 100000; ++guard) {
    uint8_t* cursor = buffer.data();
    // The producer moves the cursor past what it wrote and returns nonzero when it has finished,
    // so the length of a call's output is known only from the cursor.
    const bool done = s.producer(&cursor, room, 0, 0) != 0;
    const size_t made = static_cast<size_t>(cursor - buffer.data());
    EXPECT_LE(made, room);
    if (chunks) chunks->push_back(made);
    // The output is joined before `done` is looked at, because the finishing call may itself have
    // written bytes.
    all.append(reinterpret_cast<const char*>(buffer.data()), made);
    if (done) return all;
  }
  ADD_FAILURE() << "the producer never finished";
  return all;
}

// A size of -1 asks for all points from the start on, so the defaults send the whole record.
sTransferSetup Prepare(const sTransferRecord& r, int32_t format, int32_t order = kTransferMsbFirst,
                       int64_t start = 0, int64_t size = -1, int32_t kind = kKindPlain) {
  sTransferRequest q;
  q.format = format;
  q.byteOrder = order;
  q.start = start;
  q.size = size;
  // The range goes in as first and last index, both included, hence points - 1.
  return PrepareRecordTransfer(r, kind, 0, static_cast<int32_t>(r.points - 1), q);
}

// An ordinary code gives (code x 261 + 165079) >> 16: code 0 gives 2, -32736 gives -128 and 30720
// gives 124. Codes above 0x7A00 give 126, as 0x7B00 does, except 0x7E00 with its own byte 127.
TEST(WaveformTransfer, BytesMapTheCodeSpanAndTheReservedCodes) {
  const struct {
    int32_t code;
    int8_t byte;
  } cases[] = {
      {-32736, -128}, {30720, 124},  {0, 2},        {0x7A00, 125},
      {0x7C00, 126},  {0x7E00, 127}, {0x7B00, 126},
  };
  for (const auto& c : cases) EXPECT_EQ(TransferByteOfCode(c.code), c.byte) << c.code;
  Record rec{{-32736, 30720, 0x7A00, 0x7C00, 0x7E00}};
  const sTransferSetup s = Prepare(rec.record(), kTransferByte);
  ASSERT_EQ(s.outcome, kTransferReady);
  EXPECT_EQ(s.totalBytes, 5u);
  EXPECT_EQ(Produce(s, s.totalBytes), std::string("\x80\x7C\x7D\x7E\x7F", 5));
}

// The scale that comes with BYTE data gives each byte the value of the codes it was made from,
// within half the codes a byte stands for, over the whole span and at a few scales.
TEST(WaveformTransfer, TheByteScaleGivesEachByteTheValueOfItsCodes) {
  // The byte formula multiplies by 261 / 65536, so one byte step covers about 251.1 codes.
  constexpr double kCodesPerByte = 65536.0 / 261;
  const struct {
    double increment, origin;
  } scales[] = {{0.001, 0.5}, {2.4e-5, -0.2}, {1e-7, 3e-6}};
  for (const auto& sc : scales) {
    double increment = sc.increment, origin = sc.origin;
    // Both arguments are changed in place, which is why the loop works on copies and keeps `sc`
    // for the expected values.
    ByteTransferScale(&increment, &origin);
    EXPECT_NEAR(increment, sc.increment * kCodesPerByte, 1e-9 * sc.increment);
    // A step of 97 codes is shorter than the 251 codes of a byte, so no byte value in the span is
    // skipped.
    for (int32_t code = -32736; code <= 30720; code += 97) {
      const double byteValue = TransferByteOfCode(code) * increment + origin;
      // Half a byte step is about 125.6 codes. The extra code of tolerance leaves room for the
      // rounding of the integer byte formula.
      EXPECT_NEAR(byteValue, code * sc.increment + sc.origin,
                  (kCodesPerByte / 2 + 1) * sc.increment)
          << code << " at " << sc.increment;
    }
  }
}

// The code -2 is 0xFFFE as 16 bits, so its two bytes differ and a wrong order shows for a negative
// code too. On a plain record the word and binary formats must give the same bytes.
TEST(WaveformTransfer, WordsFollowTheByteOrderAndTheBlockCountsTwoBytesAPoint) {
  Record rec{{0x1234, -2}};
  const struct {
    int32_t order;
    std::string bytes;
  } cases[] = {
      {kTransferMsbFirst, std::string("\x12\x34\xFF\xFE", 4)},
      {kTransferLsbFirst, std::string("\x34\x12\xFE\xFF", 4)},
  };
  for (const auto& c : cases) {
    for (int32_t format : {kTransferWord, kTransferBinary}) {
      const sTransferSetup s = Prepare(rec.record(), format, c.order);
      ASSERT_EQ(s.outcome, kTransferReady);
      EXPECT_EQ(s.totalBytes, 4u);
      EXPECT_EQ(Produce(s, s.totalBytes), c.bytes) << c.order << " " << format;
    }
  }
}

TEST(WaveformTransfer, TextValuesAreScaledCommaSeparatedWithTheReservedTexts) {
  // The reserved codes stand in the order 0x7A00, 0x7E00, 0x7C00, which is the order of the
  // exponents 36, 33 and 30 expected below.
  Record rec{{0, 100, 0x7A00, 0x7E00, 0x7C00}};
  const sTransferSetup s = Prepare(rec.record(), kTransferAscii);
  ASSERT_EQ(s.outcome, kTransferReady);
  EXPECT_TRUE(s.ascii);
  // Text has no byte total announced beforehand; the caller has to run the producer until it
  // reports its end.
  EXPECT_EQ(s.totalBytes, 0u);
  const std::string text = Produce(s, 4096);
  EXPECT_EQ(text.rfind("5.", 0), 0u) << text;
  EXPECT_NE(text.find("E-01,6."), std::string::npos) << text;
  EXPECT_NE(text.find(",99.999E+36,99.999E+33,99.999E+30,"), std::string::npos) << text;
  // The values read back are the codes scaled.
  EXPECT_DOUBLE_EQ(std::stod(text), 0.5);
  // The second value starts after the first comma: code 100 x 0.001 + 0.5 = 0.6.
  EXPECT_DOUBLE_EQ(std::stod(text.substr(text.find(',') + 1)), 0.6);
}

TEST(WaveformTransfer, StartAndSizePickTheRange) {
  Record rec{};
  // Each code equals its index, so the bytes sent tell which point they came from.
  for (int i = 0; i < 40; ++i) rec.codes.push_back(static_cast<int16_t>(i));
  const struct {
    int64_t start, size;
    uint32_t first, count;
    eTransferOutcome outcome;
  } cases[] = {
      {0, -1, 0, 40, kTransferReady},  {1, 10, 1, 10, kTransferReady},
      {35, 10, 35, 5, kTransferReady}, {39, -1, 39, 1, kTransferReady},
      {40, -1, 0, 0, kTransferNoData}, {1000, 5, 0, 0, kTransferNoData},
  };
  // Starts count from 0. A size that runs past the end is cut, so start 35 with size 10 leaves the
  // 5 points 35 to 39, while a start at or beyond point 40 yields no data rather than a refusal.
  for (const auto& c : cases) {
    const sTransferSetup s =
        Prepare(rec.record(), kTransferWord, kTransferMsbFirst, c.start, c.size);
    EXPECT_EQ(s.outcome, c.outcome) << c.start;
    if (s.outcome != kTransferReady) continue;
    EXPECT_EQ(s.first, c.first) << c.start;
    EXPECT_EQ(s.count, c.count) << c.start;
    const std::string bytes = Produce(s, s.totalBytes);
    ASSERT_EQ(bytes.size(), 2 * c.count);
    // The words go out high byte first and the codes stay below 40, so byte 1 alone is the first
    // code. The size assertion above keeps this index in range.
    EXPECT_EQ(static_cast<uint8_t>(bytes[1]), c.first) << "the first point sent";
  }
}

// Versus data is refused as text and as words, colour grade as binary, the combined pods as single
// bytes, and a histogram as bytes or words. The outcome has to be looked at before the producer is
// called, as a refused setup has a null one.
TEST(WaveformTransfer, RefusedCombinations) {
  Record rec{{1, 2, 3}};
  sTransferRecord podAll = rec.record();
  podAll.pod = kPodAllSource;
  const struct {
    sTransferRecord record;
    int32_t kind, format;
  } cases[] = {
      {rec.record(), kKindVersus, kTransferAscii},
      {rec.record(), kKindVersus, kTransferWord},
      {rec.record(), kKindColourGrade, kTransferBinary},
      {podAll, kKindDigital, kTransferByte},
      {rec.record(), kKindHistogram, kTransferByte},
      {rec.record(), kKindHistogram, kTransferWord},
  };
  for (const auto& c : cases) {
    const sTransferSetup s = Prepare(c.record, c.format, kTransferMsbFirst, 0, -1, c.kind);
    EXPECT_EQ(s.outcome, kTransferRefused) << c.kind << " " << c.format;
    EXPECT_EQ(s.producer, nullptr);
  }
}

// All pods together send the whole 16-bit code. Pod 1 is the low byte, sent as one byte a point;
// pod 2 is the high byte, sent as a word with a zero in front, so 0x1234 becomes 00 12.
TEST(WaveformTransfer, BinaryWidthsOfPodsAndHistograms) {
  Record rec{{0x1234, 0x5678}};
  const struct {
    int32_t pod;
    std::string bytes;
  } pods[] = {
      {kPodAllSource, std::string("\x12\x34\x56\x78", 4)},
      {kPod1Source, std::string("\x34\x78", 2)},
      {kPod2Source, std::string("\x00\x12\x00\x56", 4)},
  };
  for (const auto& c : pods) {
    sTransferRecord r = rec.record();
    r.pod = c.pod;
    const sTransferSetup s = Prepare(r, kTransferBinary, kTransferMsbFirst, 0, -1, kKindDigital);
    ASSERT_EQ(s.outcome, kTransferReady);
    EXPECT_EQ(Produce(s, s.totalBytes), c.bytes) << c.pod;
  }
  // Histogram points are 32-bit counts. 0x7A000000 marks a bin without data and must go out as 0,
  // both in binary and in text.
  std::vector<int32_t> counts{7, 0x7A000000};
  sTransferRecord h;
  h.codes = reinterpret_cast<const uint8_t*>(counts.data());
  h.points = 2;
  h.width = 4;
  const sTransferSetup s = Prepare(h, kTransferBinary, kTransferLsbFirst, 0, -1, kKindHistogram);
  ASSERT_EQ(s.outcome, kTransferReady);
  EXPECT_EQ(s.totalBytes, 8u);
  EXPECT_EQ(Produce(s, s.totalBytes), std::string("\x07\0\0\0\0\0\0\0", 8));
  const sTransferSetup text = Prepare(h, kTransferAscii, kTransferLsbFirst, 0, -1, kKindHistogram);
  EXPECT_EQ(Produce(text, 64), "7,0,");
  sTransferRecord pod = rec.record();
  pod.pod = kPod1Source;
  // The text of a pod is its byte in hexadecimal and not a scaled value: 0x1234 gives 0x34 for pod
  // 1.
  EXPECT_EQ(Produce(Prepare(pod, kTransferAscii, 0, 0, -1, kKindDigital), 64), "0x34,0x78,");
}

TEST(WaveformTransfer, PeakDetectSendsPairs) {
  // Only one code is stored for a point; with `pairs` set it is sent twice. As words the two
  // copies stand together, 1 1 2 2.
  Record rec{{1, 2}};
  sTransferRecord r = rec.record();
  r.pairs = true;
  const sTransferSetup words = Prepare(r, kTransferWord);
  EXPECT_EQ(words.totalBytes, 8u) << "4 bytes a point";
  EXPECT_EQ(Produce(words, words.totalBytes), std::string("\0\1\0\1\0\2\0\2", 8));
  // Text: every first member, then every second member.
  const std::string text = Produce(Prepare(r, kTransferAscii), 4096);
  EXPECT_EQ(std::count(text.begin(), text.end(), ','), 4) << text;
  // In text the order is 0.501, 0.502, 0.501, 0.502, so the last 5.01 has to come after the first
  // 5.02. Copies standing together, as in the words, would fail the second check.
  EXPECT_LT(text.find("5.01"), text.find("5.02")) << text;
  EXPECT_GT(text.rfind("5.01"), text.find("5.02")) << text;
}

// The bytes of stored codes sent one by one, as a reference: each code in the order asked for,
// twice for pairs, a histogram's no-data count as 0.
std::string WordsOneByOne(const std::vector<uint8_t>& stored, int32_t width, int32_t order,
                          bool pairs) {
  std::string out;
  for (size_t at = 0; at + static_cast<size_t>(width) <= stored.size(); at += width) {
    uint32_t value = 0;
    // Stored codes are little-endian, so the value is built from the highest byte down: bytes 34
    // 12 give 0x1234.
    for (int32_t k = width - 1; k >= 0; --k) value = value << 8 | stored[at + k];
    if (width == 4 && value == 0x7A000000u) value = 0;
    for (int repeat = 0; repeat < (pairs ? 2 : 1); ++repeat)
      for (int32_t k = 0; k < width; ++k) {
        // For 0x1234 with the most significant byte first, k = 0 picks byte 1 and so 0x12; in the
        // other order it picks byte 0, 0x34.
        const int32_t byte = order == kTransferLsbFirst ? k : width - 1 - k;
        out += static_cast<char>((value >> (8 * byte)) & 0xFF);
      }
  }
  return out;
}

TEST(WaveformTransfer, WordsOfALongRecordEqualTheCodesSentOneByOne) {
  // 4099 is 3 more than 4096, so a conversion working in blocks of a power of two above one has
  // points left over at the end.
  constexpr size_t kPoints = 4099;
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(118);
  const struct {
    int32_t width;
    int32_t order;
    bool pairs;
    uint32_t room;  // per call: the whole block, or chunks that end inside a point
  } cases[] = {
      {2, kTransferLsbFirst, false, 0},    {2, kTransferMsbFirst, false, 0},
      {2, kTransferLsbFirst, true, 0},     {2, kTransferMsbFirst, true, 0},
      {2, kTransferLsbFirst, false, 1001}, {2, kTransferMsbFirst, true, 1001},
      {4, kTransferLsbFirst, false, 0},    {4, kTransferMsbFirst, false, 0},
      {4, kTransferMsbFirst, false, 1001},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> stored(kPoints * static_cast<size_t>(c.width));
    for (auto& b : stored) b = static_cast<uint8_t>(random());
    if (c.width == 4) {  // some no-data counts among the counts
      // The mark lands on one count in 97, which mixes it with ordinary counts.
      for (size_t at = 0; at < stored.size(); at += 4 * 97) {
        const uint32_t noData = 0x7A000000u;
        std::memcpy(&stored[at], &noData, sizeof noData);
      }
    }
    sTransferRecord r;
    r.codes = stored.data();
    r.points = static_cast<int64_t>(kPoints);
    r.width = c.width;
    r.pairs = c.pairs;
    // Four-byte codes have to go as a binary histogram, because a histogram is refused in the word
    // format.
    const sTransferSetup s = Prepare(r, c.width == 4 ? kTransferBinary : kTransferWord, c.order, 0,
                                     -1, c.width == 4 ? kKindHistogram : kKindPlain);
    ASSERT_EQ(s.outcome, kTransferReady);
    EXPECT_EQ(Produce(s, c.room ? c.room : s.totalBytes),
              WordsOneByOne(stored, c.width, c.order, c.pairs))
        << c.width << " " << c.order << " " << c.pairs << " " << c.room;
  }
}

// The byte of a code as the transfer has always made it, one branch per reserved code: the
// reference the bytes of a whole record are checked against.
uint8_t ByteOneByOne(int32_t code) {
  if (code == 0x7A00) return 125;
  // This test has to come before the next one, which would otherwise turn 0x7E00 into 126.
  if (code == 0x7E00) return 127;
  if (code > 0x7A00) return 126;
  // The unsigned product wraps for negative codes, but bits 16 to 23 stay those of the signed
  // result: -32736 gives 0x80, which is -128.
  return static_cast<uint8_t>(((static_cast<uint32_t>(code) * 261u + 165079u) >> 16) & 0xFF);
}

// Every 16-bit code, the reserved ones among them, sent as bytes: alone or as pairs, in one block
// or in chunks, each byte is the one the code always gave, in the order of the codes.
TEST(WaveformTransfer, BytesOfEveryCodeEqualTheCodesSentOneByOne) {
  Record rec;
  // The counter is wider than the codes, since a 16-bit one could never pass 32767 and end the
  // loop.
  for (int32_t code = -32768; code <= 32767; ++code) rec.codes.push_back(static_cast<int16_t>(code));
  const struct {
    bool pairs;
    uint32_t room;  // per call: the whole block, or chunks
  } cases[] = {{false, 0}, {true, 0}, {false, 1001}, {true, 1001}};
  for (const auto& c : cases) {
    sTransferRecord r = rec.record();
    r.pairs = c.pairs;
    const sTransferSetup s = Prepare(r, kTransferByte);
    ASSERT_EQ(s.outcome, kTransferReady);
    std::string expected;
    for (const int16_t code : rec.codes)
      expected.append(c.pairs ? 2 : 1, static_cast<char>(ByteOneByOne(code)));
    EXPECT_EQ(s.totalBytes, expected.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 65536 bytes or
    // more.
    EXPECT_TRUE(Produce(s, c.room ? c.room : s.totalBytes) == expected)
        << "pairs " << c.pairs << ", room " << c.room;
  }
}

TEST(WaveformTransfer, ALongTextReplyComesWholeInBoundedChunks) {
  constexpr int32_t kPoints = 1000000;
  constexpr uint32_t kRoom = 131072;
  constexpr size_t kChunkPoints = 20000;
  Record rec{};
  rec.codes.resize(kPoints);
  // The codes run from -15000 to 14999, well below the reserved ones, so all the texts are
  // ordinary numbers.
  for (int32_t i = 0; i < kPoints; ++i)
    rec.codes[static_cast<size_t>(i)] = static_cast<int16_t>(i % 30000 - 15000);
  const sTransferSetup s = Prepare(rec.record(), kTransferAscii);
  std::vector<size_t> chunks;
  const std::string text = Produce(s, kRoom, &chunks);
  // A comma follows the last value as well, so commas count points exactly.
  EXPECT_EQ(std::count(text.begin(), text.end(), ','), kPoints);
  size_t at = 0;
  for (size_t made : chunks) {
    // The recorded sizes cut the joined text back into the calls' outputs. At no more than 20000
    // points a call, a million points need at least 50 calls.
    const std::string chunk = text.substr(at, made);
    at += made;
    EXPECT_LE(static_cast<size_t>(std::count(chunk.begin(), chunk.end(), ',')), kChunkPoints);
  }
}

}  // namespace
