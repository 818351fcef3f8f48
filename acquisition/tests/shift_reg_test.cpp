// Shift registers of any length, their bit fields, and the serial outputs that clock them out.
#include "acquisition/shift_reg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "acquisition/hw_faults.h"
#include "acquisition/hw_reg.h"
#include "acquisition/serial_out.h"
#include "core/options.h"
#include "testing/hw_reg_fake.h"

namespace shift_reg_test {

// An output that records the bits it is asked to clock, in order.
struct BitRecorder : cHWSerialOut {
  // Begin and End are logged as B and E around the bits, so one string shows both the bit order
  // and where each transfer starts and stops.
  void Begin() override { events.push_back('B'); }
  void WriteBit(int32_t bit) override { events.push_back(bit ? '1' : '0'); }
  void End() override { events.push_back('E'); }
  // An empty queue reads as 0, so a test that queues nothing gets a read-back of zeros. Next()
  // itself needs a queued bit.
  int32_t ReadBit() override { return readBits.empty() ? 0 : Next(); }
  int32_t Next() {
    const int32_t b = readBits.front();
    readBits.erase(readBits.begin());
    return b;
  }
  std::string events;
  std::vector<int32_t> readBits;
};

TEST(ShiftReg, ImagesOfAnyLength) {
  struct Case {
    int32_t bits;
    // The bits rounded up to whole bytes: 1337 bits are 167 bytes and one bit, so 168.
    size_t bytes;
  } cases[] = {{17, 3}, {8, 1}, {1, 1}, {0, 0}, {1337, 168}};
  for (const Case& c : cases) {
    cShiftReg reg(c.bits, nullptr, 0);
    EXPECT_EQ(reg.ImageBytes(), c.bytes) << c.bits;
    EXPECT_EQ(reg.Send(), 0) << "no output";
  }

  cShiftReg chain(1337, nullptr, 0);
  cShiftRegField far(chain, 1300, 20);
  far.Write(0xABCDE);
  EXPECT_EQ(far.GetValue(), 0xABCDEu);
  // Bit 1300 is bit 4 of byte 162, so the value's lowest four bits, 0xE, land in the upper half of
  // that byte.
  EXPECT_EQ(chain.Image()[1300 / 8] >> (1300 % 8), 0xE);
  // Bits past the end are not there: dropped on write, 0 on read.
  cShiftRegField beyond(chain, 1330, 16);
  beyond.Write(0xFFFF);
  // Only bits 1330 to 1336 exist, seven of the sixteen. The limit is the register's bit count, not
  // the 1344 bits its 168 bytes could hold.
  EXPECT_EQ(beyond.GetValue(), 0x7Fu);
  EXPECT_EQ(chain.ImageBytes(), 168u);

  chain.SaveShadow();
  far.Write(0);
  EXPECT_EQ(far.GetValue(), 0u);
  chain.RestoreShadow();
  EXPECT_EQ(far.GetValue(), 0xABCDEu);
}

TEST(ShiftRegField, TextSignedAndBufferForms) {
  cShiftReg reg(40, nullptr, 0);
  cShiftRegField three(reg, 4, 3);
  // The first character is the highest bit. Field bits 0 and 2 are register bits 4 and 6, which
  // gives 0x50.
  three.SetFromString("101");
  EXPECT_EQ(reg.Image()[0], 0x50) << "bits 0 and 2 of the field";
  EXPECT_EQ(three.ToString(), "101");
  three.SetFromString("1");
  EXPECT_EQ(three.ToString(), "001") << "bits the text does not reach are 0";
  three.SetFromString("x11011");
  EXPECT_EQ(three.ToString(), "011") << "the last characters are the low bits";

  struct Case {
    int32_t width;
    uint32_t value;
    int32_t signedValue;
  } cases[] = {
      {4, 0b1000, -8}, {4, 0b0111, 7}, {1, 1, -1}, {32, 0x80000000u, INT32_MIN}, {12, 0xFFF, -1}};
  for (const Case& c : cases) {
    // Starting at bit 3 keeps every case off a byte boundary. The field's top bit is its sign:
    // 0b1000 in four bits reads as -8, and a single set bit as -1.
    cShiftRegField f(reg, 3, c.width);
    f.Write(c.value);
    EXPECT_EQ(f.GetSigned(), c.signedValue) << c.width << " " << c.value;
    EXPECT_EQ(f.GetValue(), c.value);
  }
  cShiftRegField one(reg, 0, 1);
  one.SetValue(1);
  EXPECT_TRUE(one.GetBool());

  // 36 bits are four whole buffer bytes and the low four bits of the fifth, which is why the last
  // input byte is 0x0F.
  cShiftRegField wide(reg, 2, 36);
  const uint8_t in[5] = {0x01, 0x02, 0x04, 0x08, 0x0F};
  wide.WriteFrom(in);
  uint8_t out[5] = {};
  wide.ReadInto(out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{1, 2, 4, 8, 0xF}));
}

TEST(SerialOut, SendsInTheRegistersOrderAndReceives) {
  BitRecorder out;
  // The last argument picks the order: 0 clocks the lowest bit first, 1 the highest. The same text
  // "00011" therefore goes out as 11000 and as 00011.
  cShiftReg lsb(5, &out, 0), msb(5, &out, 1);
  cShiftRegField(lsb, 0, 5).SetFromString("00011");
  cShiftRegField(msb, 0, 5).SetFromString("00011");
  EXPECT_EQ(lsb.Send(), 1);
  EXPECT_EQ(msb.Send(), 1);
  EXPECT_EQ(out.events, "B11000EB00011E");

  out.readBits = {1, 0, 1};
  cShiftReg in(3, &out, 1);
  in.Receive();
  EXPECT_EQ(cShiftRegField(in, 0, 3).ToString(), "101") << "read highest first";
}

// Whether the chip holds the image, step by step: only a send makes it so, and a change of the
// image or a read-back undoes it; without an output nothing is ever sent.
TEST(ShiftReg, TheImageCountsAsSentUntilItChangesOrIsReadBack) {
  BitRecorder out;
  cShiftReg reg(5, &out, 0), unwired(5, nullptr, 0);
  cShiftRegField field(reg, 0, 5);
  // The steps share one register and build on each other, so their order matters. Clearing bit 2
  // and setting it again gives back the image last sent, which still counts as sent. The read-back
  // finds no queued bits and brings in zeros.
  struct Step {
    const char* what;
    std::function<void()> act;
    bool sent;
  } steps[] = {
      {"new", [] {}, false},
      {"sent", [&] { reg.Send(); }, true},
      {"the same value written", [&] { field.Write(0); }, true},
      {"a bit changed", [&] { reg.SetBit(2, 1); }, false},
      {"sent again", [&] { reg.Send(); }, true},
      {"changed and changed back", [&] { reg.SetBit(2, 0), reg.SetBit(2, 1); }, true},
      {"read back", [&] { reg.Receive(); }, false},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(reg.ImageSent(), s.sent) << s.what;
  }
  unwired.Send();
  EXPECT_FALSE(unwired.ImageSent());
}

TEST(OstrelShiftReg, PrefixThenTheImageRepeated) {
  BitRecorder prefix, main;
  // A three-bit register, lowest bit first, with ten prefix bits on an output of their own and the
  // image sent twice. The text "110" sets bits 1 and 2, so each pass reads 011.
  cOstrelShiftReg reg(3, &main, 0, &prefix, 0x1A5, 10, 2);
  cShiftRegField(reg, 0, 3).SetFromString("110");
  reg.Send();
  // Bit i of the prefix is bit (i mod 8) of the integer.
  EXPECT_EQ(prefix.events, "B1010010110E");
  EXPECT_EQ(main.events, "B011EB011E");

  prefix.events.clear();
  main.events.clear();
  // ReadBit leaves no mark in the events, so what main logs below comes from the sending that
  // follows the read.
  main.readBits = {1, 1, 1};
  reg.Receive();
  EXPECT_EQ(prefix.events, "B1010010110E");
  EXPECT_EQ(main.events, "B111EB111E") << "nothing written while reading; then sent twice";
}

// A register word in memory whose field logs each value before passing it on. The field keeps a
// reference to its Latch, which must outlive it.
struct Latch {
  alignas(4) uint32_t reg = 0;
  uint32_t shadow = 0;
  std::vector<uint32_t> values;
  struct Field : cLatchBits<unsigned int> {
    Field(Latch& l) : cLatchBits<unsigned int>(&l.reg, &l.shadow, 0xFFFFFFFFu, 0), latch(l) {}
    unsigned int Write(unsigned int v) override {
      latch.values.push_back(v);
      return cLatchBits<unsigned int>::Write(v);
    }
    Latch& latch;
  };
};

TEST(HSSerialOut, ClockPulsesAndChipSelect) {
  fake::RecordingReg reg, readReg;
  Latch cs;
  Latch::Field select(cs);
  cHSSerialOut out(&reg, &readReg, &select, 0, 0x4);
  const uint8_t bits = 0b10;
  out.Send(&bits, 2, 0);
  // Bit 0 of the register is the data and bit 1 the clock. Each bit takes three writes, data
  // alone, data with the clock, data alone: 0, 2, 0 for the first bit and 1, 3, 1 for the second.
  EXPECT_EQ(reg.writes, (std::vector<uint32_t>{0, 2, 0, 1, 3, 1}));
  EXPECT_EQ(cs.values, (std::vector<uint32_t>{255, 0}));

  reg.writes.clear();
  // This is the mask given to the constructor, so the input reads as 1. The read costs one clock
  // pulse with the data low.
  readReg.word = 0x4;
  EXPECT_EQ(out.ReadBit(), 1);
  EXPECT_EQ(reg.writes, (std::vector<uint32_t>{2, 0}));
}

class OstrelOut : public ::testing::Test {
 protected:
  void SetUp() override { g_HwPresent = 1; }
  // One test turns the hardware off; this puts it back for whatever runs next.
  void TearDown() override { g_HwPresent = 1; }
  fake::RecordingReg data, second, status;
  Latch count, start, frame, address;
  // Declared after the latches, since each field is bound to its latch when it is built.
  Latch::Field countF{count}, startF{start}, frameF{frame}, addressF{address};
};

TEST_F(OstrelOut, PartialWordFirstThenFullWordsFromTheHighest) {
  cOstrelSerialOut out(&data, &second, &status, &countF, &startF, &frameF);
  std::vector<uint8_t> image(9);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(0x11 * (i + 1));
  EXPECT_EQ(out.Send(image.data(), 70, 0), 1);
  // 70 bits are 6 and two full words. The 6 come from the last byte, 0x99, whose low six bits are
  // 0x19; then follow bytes 4 to 7 and bytes 0 to 3, the lower byte in the lower bits.
  EXPECT_EQ(data.writes, (std::vector<uint32_t>{0x19u & 0x3F, 0x88776655u, 0x44332211u}));
  // The count is the number of bits less one, and is written once for both full words. The start
  // bit is pulsed for each word, the frame once around them all.
  EXPECT_EQ(count.values, (std::vector<uint32_t>{5, 31}));
  EXPECT_EQ(start.values, (std::vector<uint32_t>{1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(frame.values, (std::vector<uint32_t>{1, 0}));

  // A multiple of 32 skips the partial word.
  data.writes.clear();
  count.values.clear();
  EXPECT_EQ(out.Send(image.data(), 64, 0), 1);
  EXPECT_EQ(data.writes, (std::vector<uint32_t>{0x88776655u, 0x44332211u}));
  EXPECT_EQ(count.values, std::vector<uint32_t>{31});
}

TEST_F(OstrelOut, AStuckShifterIsBoundedReportedAndAbandoned) {
  cOstrelAddrSerialOut out(&data, &second, &status, &countF, &startF, &frameF, &addressF);
  status.stuckHigh = 1;
  const uint8_t image[4] = {1, 2, 3, 4};
  // The timeout count runs on between sends, so it is compared with its value before this one.
  const uint64_t before = HwTimeoutCount(eHwTimeout::kOstrelShifter);
  EXPECT_EQ(out.Send(image, 32, 0), 0);
  EXPECT_EQ(HwTimeoutCount(eHwTimeout::kOstrelShifter), before + 1);
  EXPECT_EQ(status.reads, cOstrelSerialOut::kBusyPolls);
  // The wait comes before the first word, so an abandoned send touches neither the data nor the
  // address latch.
  EXPECT_TRUE(data.writes.empty());
  EXPECT_TRUE(address.values.empty());

  // Without the hardware the busy bit is looked at 100 times and then ignored.
  g_HwPresent = 0;
  status.reads = 0;
  EXPECT_EQ(out.Send(image, 32, 0), 1);
  EXPECT_EQ(HwTimeoutCount(eHwTimeout::kOstrelShifter), before + 1);
  EXPECT_EQ(data.writes, std::vector<uint32_t>{0x04030201u});
  EXPECT_EQ(address.values, (std::vector<uint32_t>{1, 0}));
}

// The read-back shifts the buffer out as Send does and takes each word's bits from the second
// register; a read that cannot happen leaves zeros, never the pattern that was in the buffer.
TEST_F(OstrelOut, ReceiveTakesEachWordFromTheSecondRegister) {
  cOstrelSerialOut out(&data, &second, &status, &countF, &startF, &frameF);
  second.word = 0xA5C3E1F0u;
  std::vector<uint8_t> buffer{1, 2, 3, 4, 5};
  EXPECT_EQ(out.Receive(buffer.data(), 40, 1), 1);
  EXPECT_EQ(data.writes, (std::vector<uint32_t>{0x05u, 0x04030201u}));
  EXPECT_EQ(count.values, (std::vector<uint32_t>{7, 31}));
  // The fake gives the same word at each read. The partial word takes its low eight bits, 0xF0,
  // into byte 4; the full word fills bytes 0 to 3 from its lowest byte up.
  EXPECT_EQ(buffer, (std::vector<uint8_t>{0xF0, 0xE1, 0xC3, 0xA5, 0xF0}));
  EXPECT_EQ(second.reads, 2);

  struct Case {
    const char* what;
    bool withSecond, stuck;
  };
  const Case cases[] = {{"no second register", false, false}, {"a stuck shifter", true, true}};
  for (const Case& c : cases) {
    cOstrelSerialOut failing(&data, c.withSecond ? &second : nullptr, &status, &countF, &startF,
                             &frameF);
    status.stuckHigh = c.stuck ? 1 : 0;
    std::vector<uint8_t> pattern(5, 0xFF);
    EXPECT_EQ(failing.Receive(pattern.data(), 37, 1), 0) << c.what;
    // 37 bits are four bytes and five bits, so the last byte loses its low five bits and keeps the
    // upper three, 0xE0.
    EXPECT_EQ(pattern, (std::vector<uint8_t>{0, 0, 0, 0, 0xE0})) << c.what << ": bits past 37 kept";
  }
}

}  // namespace shift_reg_test
