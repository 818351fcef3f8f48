/*
 * Calls the remote service commands on four simulated memory-controller chips and reads what a
 * remote session would get. A command takes its chip and register from the node values or its chip
 * from the debug page, works on the chip's window or register map, and answers through the
 * installed neighbours, which collect reply text and event codes in a Session. The tests recognise
 * a refused access by event 137 together with a reply of "0" or an empty block. The last test
 * replaces the board object to check the temperature text.
 */
#include "families/velmar/velmar_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "acquisition/acq_if.h"
#include "acquisition/acq_service.h"
#include "families/velmar/velmar_acq_if.h"
#include "hardware/memctl/quillon_debug_panel.h"
#include "hardware/memctl/quillon_regs.h"
#include "hardware/memctl/tests/quillon_test_rig.h"
#include "settings/tests/control_test_kit.h"

namespace velmar_service_test {

using namespace Velmar;

// A session whose reply and status events the test reads.
struct Session {
  std::string reply;
  std::vector<int32_t> events;
  bool open = true;
};

class cSessionNeighbours : public cAcqServiceNeighbours {
 public:
  explicit cSessionNeighbours(Session* s) : s_(s) {}
  bool BeginQueryReply(intptr_t, const char** reply) override {
    // A closed session refuses before anything is touched: neither the old reply nor the caller's
    // pointer changes.
    if (!s_->open) return false;
    s_->reply.clear();
    if (reply) *reply = s_->reply.c_str();
    return true;
  }
  void AppendToReply(intptr_t, const char* text) override { s_->reply += text; }
  void ReportEvent(int32_t code) override { s_->events.push_back(code); }

 private:
  Session* s_;
};

// Four memory-controller chips over the test windows, the remote session installed.
struct Board {
  // Chips sit in slots 0 to 3, so slots 4 and 5 are valid numbers with no chip behind them.
  quillon_test::cRig rig{{0, 1, 2, 3}};
  Session session;
  Board() { InstallAcqServiceNeighbours(std::make_unique<cSessionNeighbours>(&session)); }
  // The neighbours hold a pointer to session, so they are removed here, while it still exists.
  ~Board() { InstallAcqServiceNeighbours(nullptr); }
  // The command's node values: chip, register.
  int16_t params[2] = {0, 0};
  // The result points into params, which the next call overwrites: use it for one command before
  // asking for another.
  sChipParams Params(int16_t chip, int16_t reg = 0) {
    params[0] = chip;
    params[1] = reg;
    return {params};
  }
  // Reads through the service itself, so the byte comes back as decimal text, and a refused read
  // adds its event to the session.
  std::string ReadByte(int16_t chip, int64_t offset) {
    const char* text = nullptr;
    EXPECT_EQ(ServiceReadChipByte(0, Params(chip), offset, &text), 0u);
    return session.reply;
  }
};

// The first register row the map can write but not read.
int32_t WriteOnlyRow() {
  for (int32_t r = 0; r < kQuillonRegRows; ++r) {
    const sQuillonRegRow* row = QuillonRegRow(r);
    if (row && row->notReadable && !row->notWritable) return r;
  }
  return -1;
}
// At least 16 bits wide, so that the test value 0x1234 comes back uncut. Like the search above it
// gives -1 when no row fits, which the caller has to check.
int32_t ReadWriteRow() {
  for (int32_t r = 0; r < kQuillonRegRows; ++r) {
    const sQuillonRegRow* row = QuillonRegRow(r);
    if (row && !row->notReadable && !row->notWritable && row->width >= 16) return r;
  }
  return -1;
}

TEST(VelmarServiceBodies, ByteToolsStayInsideTheChipWindow) {
  struct {
    int16_t chip;
    int64_t offset, count;
    bool ok;
  } cases[] = {
      {0, 4095, 1, true}, {0, 4095, 2, false}, {0, 0, 4096, true}, {0, 0, 4097, false},
      {0, -1, 1, false},  {0, 4096, 1, false}, {0, 10, 0, false},  {0, 10, -5, false},
      {6, 0, 1, false},   {-1, 0, 1, false},   {4, 0, 1, false},  // slot without a chip
      {3, 100, 8, true},
  };
  // The window has 4096 bytes, and offset plus count may reach 4096 but not pass it: 4095 + 1 is
  // accepted, 4095 + 2 refused. Each case gets a new board, so no bytes or events carry over.
  for (const auto& c : cases) {
    Board b;
    // The low byte of the value is what gets stored: 0x1A5 becomes 0xA5, or 165 in the text
    // replies. A refused fill still returns 0 and reports through the event.
    ASSERT_EQ(ServiceFillChipBytes(0, b.Params(c.chip), c.offset, 0x1A5, c.count), 0u);
    // Checked before the reads below, which add events of their own in the refused cases.
    EXPECT_EQ(b.session.events, c.ok ? std::vector<int32_t>{} : std::vector<int32_t>{137})
        << c.chip << " " << c.offset << " " << c.count;
    sServiceBlockReply block;
    // Set to a wrong length first, so a refused read has to clear it to pass.
    block.length = 99;
    ServiceReadChipBlock(0, b.Params(c.chip), c.offset, c.count, &block);
    if (c.ok) {
      ASSERT_EQ(block.length, static_cast<uint32_t>(c.count));
      for (uint32_t k = 0; k < block.length; ++k) ASSERT_EQ(block.data[k], 0xA5) << k;
      EXPECT_EQ(b.ReadByte(c.chip, c.offset), "165");
    } else {
      EXPECT_EQ(block.length, 0u);  // an empty block
      EXPECT_EQ(block.data, nullptr);
      // Either the read is refused too, or, as with offset 4095 and count 2, the single byte is
      // readable and still 0 because the fill wrote nothing.
      EXPECT_EQ(b.ReadByte(c.chip, c.offset), "0");
    }
  }
}

TEST(VelmarServiceBodies, AFailedFillWritesNothing) {
  Board b;
  ServiceFillChipBytes(0, b.Params(1), 0, 0x11, 4096);
  b.session.events.clear();
  // 4000 + 200 is 4200, past 4096. The 96 bytes that would still fit must keep 0x11, or 17, so the
  // whole range is checked before the first write.
  ServiceFillChipBytes(0, b.Params(1), 4000, 0x22, 200);  // runs past the window
  EXPECT_EQ(b.session.events, std::vector<int32_t>{137});
  EXPECT_EQ(b.ReadByte(1, 4000), "17");
  EXPECT_EQ(b.ReadByte(1, 4095), "17");
}

TEST(VelmarServiceBodies, RegistersGoThroughTheMapWhichRefusesWrongAccess) {
  Board b;
  const int32_t rw = ReadWriteRow(), wo = WriteOnlyRow();
  ASSERT_GE(rw, 0);
  ASSERT_GE(wo, 0);
  const char* text = nullptr;
  // The flag's low byte picks the bank: 1 the active one the read sees.
  ServiceWriteChipReg(0, b.Params(2, static_cast<int16_t>(rw)), 0x1234, 0x101);
  EXPECT_TRUE(b.session.events.empty());
  ServiceReadChipReg(0, b.Params(2, static_cast<int16_t>(rw)), &text);
  // 0x1234 in decimal.
  EXPECT_EQ(b.session.reply, "4660");
  EXPECT_EQ(text, b.session.reply.c_str());

  ServiceReadChipReg(0, b.Params(2, static_cast<int16_t>(wo)), &text);
  EXPECT_EQ(b.session.reply, "0");
  EXPECT_EQ(b.session.events, std::vector<int32_t>{137});

  struct {
    int16_t chip, reg;
  } refused[] = {{9, static_cast<int16_t>(rw)}, {-3, 0}, {0, kQuillonRegRows}, {0, -1}};
  // The read and the write each report once, hence two events per case; the read also answers "0",
  // so the session does not wait for a reply.
  for (const auto& r : refused) {
    b.session.events.clear();
    ServiceReadChipReg(0, b.Params(r.chip, r.reg), &text);
    EXPECT_EQ(b.session.reply, "0") << r.chip << " " << r.reg;
    ServiceWriteChipReg(0, b.Params(r.chip, r.reg), 1, 1);
    EXPECT_EQ(b.session.events, (std::vector<int32_t>{137, 137})) << r.chip << " " << r.reg;
  }
  // A command without its node values fails the same way.
  b.session.events.clear();
  ServiceReadChipReg(0, sChipParams{}, &text);
  EXPECT_EQ(b.session.reply, "0");
  EXPECT_EQ(b.session.events, std::vector<int32_t>{137});
}

TEST(VelmarServiceBodies, WithoutASessionNothingIsRead) {
  Board b;
  // Chip, offset and register are valid below, so the missing reply and event come from the closed
  // session and not from a refusal.
  b.session.open = false;
  b.session.reply = "untouched";
  const char* text = nullptr;
  ServiceReadChipByte(0, b.Params(0), 0, &text);
  ServiceReadChipReg(0, b.Params(0, 0), &text);
  EXPECT_EQ(b.session.reply, "untouched");
  EXPECT_TRUE(b.session.events.empty());
}

TEST(VelmarServiceBodies, TheSelectedChipFormsUseTheDebugPagesChip) {
  settings_test::Kit kit;
  kit.OneOfN(kMemCtlDebugGroup, kQdChip, {0, 1, 2, 3, 4, 5}, 2, 0);
  kit.Install();
  Board b;
  EXPECT_EQ(SelectedServiceChip(), 2);
  // Clears the window of chip 2, so the bytes checked below can come from the selected-chip
  // commands and nowhere else.
  ServiceFillChipBytes(0, b.Params(2), 0, 0, 4096);
  ServiceWriteSelChipByte(0, 7, 0x3C);
  EXPECT_EQ(b.ReadByte(2, 7), "60");
  // The neighbouring chip is unchanged, so the write went to the selected chip alone.
  EXPECT_EQ(b.ReadByte(1, 7), "0");
  ServiceFillSelChipBytes(0, 8, 0x3D, 2);
  const char* text = nullptr;
  ServiceReadSelChipByte(0, 9, &text);
  EXPECT_EQ(b.session.reply, "61");
  sServiceBlockReply block;
  ServiceReadSelChipBlock(0, 7, 3, &block);
  ASSERT_EQ(block.length, 3u);
  // Offset 7 holds the single write, offsets 8 and 9 the fill of two.
  EXPECT_EQ(std::vector<uint8_t>(block.data, block.data + 3),
            (std::vector<uint8_t>{0x3C, 0x3D, 0x3D}));
  EXPECT_TRUE(b.session.events.empty());
}

TEST(VelmarServiceBodies, WithoutTheDebugPagesChipTheSelectedFormsFail) {
  settings_test::Kit kit;
  kit.Install();
  Board b;
  // Without the control there is no selection, and the commands fail instead of falling back to
  // chip 0, as the last check confirms.
  EXPECT_EQ(SelectedServiceChip(), -1);
  ServiceWriteSelChipByte(0, 7, 0x3C);
  const char* text = nullptr;
  ServiceReadSelChipByte(0, 7, &text);
  EXPECT_EQ(b.session.reply, "0");
  sServiceBlockReply block;
  ServiceReadSelChipBlock(0, 7, 3, &block);
  EXPECT_EQ(block.length, 0u);
  EXPECT_EQ(b.session.events, (std::vector<int32_t>{137, 137, 137}));
  EXPECT_EQ(b.ReadByte(0, 7), "0");
}

TEST(VelmarServiceBodies, TheSlotsPassTheStubsWordsOn) {
  settings_test::Kit kit;
  kit.OneOfN(kMemCtlDebugGroup, kQdChip, {0, 1, 2, 3, 4, 5}, 1, 0);
  kit.Install();
  Board b;
  cVelmarAcqIF acq;
  // Called for its effect on params; the commands below receive the address of that array as a
  // plain integer.
  b.Params(3, 0);
  const auto p = reinterpret_cast<intptr_t>(b.params);
  const char* text = nullptr;
  const auto reply = reinterpret_cast<intptr_t>(&text);
  acq.ServiceCmd15(0, p, 0, 0x44, 16);
  acq.ServiceCmd13(0, p, 5, 0x55);
  acq.ServiceCmd14(0, p, 5, reply);
  EXPECT_EQ(b.session.reply, "85");
  sServiceBlockReply block;
  acq.ServiceCmd16(0, p, 4, 3, reinterpret_cast<intptr_t>(&block));
  ASSERT_EQ(block.length, 3u);
  // The block starts at offset 4, so its second byte is offset 5, which the single write changed
  // from 0x44 to 0x55.
  EXPECT_EQ(block.data[1], 0x55);
  acq.ServiceCmd18(0, 6, 0x66);  // the selected chip is 1
  acq.ServiceCmd17(0, 6, reply);
  EXPECT_EQ(b.session.reply, "102");
  acq.ServiceCmd20(0, 0, 0x77, 2);
  acq.ServiceCmd19(0, 0, 2, reinterpret_cast<intptr_t>(&block));
  ASSERT_EQ(block.length, 2u);
  EXPECT_EQ(block.data[0], 0x77);
  b.session.reply = "kept";
  // This command succeeds without opening a reply, so the text of the session stays.
  EXPECT_EQ(acq.ServiceCmd5(0, reply), 0u);
  EXPECT_EQ(b.session.reply, "kept");
  EXPECT_TRUE(b.session.events.empty());
}

TEST(VelmarServiceBodies, TheTemperatureIsTheBoardSensorsToOneDecimal) {
  struct cBoardAt : cHwObj {
    double celsius = 0;
    double ReadTemperature() override { return celsius; }
  } hw;
  cHwObj* held = g_pHwObj;
  g_pHwObj = &hw;
  Session s;
  InstallAcqServiceNeighbours(std::make_unique<cSessionNeighbours>(&s));
  const struct {
    double celsius;
    const char* text;
  } cases[] = {{35.0, "35.0"}, {7.25, " 7.2"}, {-4.06, "-4.1"}, {125.0, "125.0"}};
  // One decimal in a field at least four characters wide: 7.25 becomes " 7.2" with a leading
  // blank, since it lies exactly halfway and rounds to the even digit. 125.0 needs five characters
  // and is not cut.
  for (const auto& c : cases) {
    hw.celsius = c.celsius;
    const char* text = nullptr;
    ServiceTemperature(0, &text);
    EXPECT_EQ(s.reply, c.text);
  }
  // The session and the board object are locals, so both globals have to let go of them before the
  // test ends.
  InstallAcqServiceNeighbours(nullptr);
  g_pHwObj = held;
}

}  // namespace velmar_service_test
