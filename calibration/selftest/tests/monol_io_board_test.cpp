// The display-board diagnostics on the simulated board, reached through the graphics' board
// window: a healthy board passes all six tests, each planted fault fails the test that covers
// it, and what the tests must leave alone (the NVSRAM, the graphics' registers) is as before.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

#include "calibration/selftest/monol_io_board.h"
#include "calibration/selftest/tests/selftest_fixtures.h"
#include "display/board_io.h"
#include "platform/device/mmio.h"
#include "sim/display_board.h"

namespace monol_io_board_test {

constexpr size_t kWindowBytes = 32u << 20;
// A part of each video RAM bank: bit 9 of the index (the skipped one) and the grid's columns
// lie within it, and the walking-bit passes stay short under the sanitizers.
constexpr uint32_t kBankWords = 0x4000;

class MonolIoBoardTest : public sttest::SelfTestTest {
 protected:
  MonolIoBoardTest() {
    model = std::make_shared<sim::cDisplayBoard>(std::as_writable_bytes(std::span(memory)));
    id = plat::mmio::AddWindow(memory.data(), kWindowBytes, model);
    auto* window = reinterpret_cast<uint8_t*>(memory.data());
    io = std::make_unique<cDisplayBoardIO>(window, page.data(), true);
    board = std::make_unique<cMonolIoBoard>(*io, kBankWords);
    CreateMonolTestObjects();
    SetCurrentMonolBoard(board.get());
    mgr->SetOwnerMode(kOwnerServicePage);
  }
  ~MonolIoBoardTest() override {
    SetCurrentMonolBoard(nullptr);
    DeleteMonolTestObjects();
    plat::mmio::RemoveWindow(id);
  }
  int32_t CountLines(const std::string& part) {
    int32_t n = 0;
    for (const std::string& l : rec.window[kServiceTestPageDialog]) n += l.find(part) != std::string::npos;
    return n;
  }

  std::vector<uint32_t> memory = std::vector<uint32_t>(kWindowBytes / 4);
  std::vector<uint8_t> page = std::vector<uint8_t>(4096);
  std::shared_ptr<sim::cDisplayBoard> model;
  uint32_t id = 0;
  std::unique_ptr<cDisplayBoardIO> io;
  std::unique_ptr<cMonolIoBoard> board;
};

struct sTest {
  const char* name;
  int32_t (*run)();
};
const sTest kTests[] = {{"Video Ctrl Reg", TestVideoCtrlReg}, {"Video Ram", TestVideoRam},
                        {"Video SRam", TestVideoSram},        {"Tri State Buffer", TestTriStateBuffer},
                        {"Video NVSRam", TestVideoNvsram},    {"Timer", TestTimer}};

TEST_F(MonolIoBoardTest, AHealthyBoardPassesEveryTestAndKeepsWhatItMust) {
  // What the graphics set up and the NVSRAM's content.
  io->Write8(board::kControlA, 0x27);
  io->Write8(board::kControlB, 0x58);
  io->Write16(board::kControlC, 0x21);
  for (uint32_t i = 0; i < 0x8000; ++i) io->Write32(board::kNvsram + 4 * i, (i * 7u) & 0xFF);
  io->Write32(board::kTimerValue, 5000);
  io->Write32(board::kTimerControl, board::kTimerStart);
  for (const sTest& t : kTests) EXPECT_EQ(t.run(), kSelfTestPassed) << t.name;
  EXPECT_EQ(io->Read8(board::kControlA), 0x27);
  EXPECT_EQ(io->Read8(board::kControlB), 0x58);
  EXPECT_EQ(io->Shadow(board::kControlC), 0x21u);
  for (uint32_t i = 0; i < 0x8000; ++i)
    ASSERT_EQ(io->Read32(board::kNvsram + 4 * i), (i * 7u) & 0xFF) << i;
  EXPECT_NE(board->TimerRead(), board->TimerRead()) << "the timer runs again";
}

TEST_F(MonolIoBoardTest, APlantedFaultFailsTheTestThatCoversIt) {
  struct sCase {
    const char* name;
    void (*plant)(sim::cDisplayBoard&);
    int32_t failing;  // index into kTests
    const char* line;
  };
  const sCase cases[] = {
      {"a stuck bank A bit", [](sim::cDisplayBoard& b) { b.SetStuckBankABits(0x40); }, 1,
       "    Address = "},
      {"a stopped timer", [](sim::cDisplayBoard& b) { b.SetTimerStopped(true); }, 5,
       "    Timer is not being clocked"},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    rec.window.clear();
    c.plant(*model);
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kTests)); ++i)
      EXPECT_EQ(kTests[i].run(), i == c.failing ? kSelfTestFailed : kSelfTestPassed)
          << kTests[i].name;
    EXPECT_GE(CountLines(c.line), 1);
    model->SetStuckBankABits(0);
    model->SetTimerStopped(false);
  }
}

// The port range is bank B only while the drawing mode is not the port's copy: the graphics'
// span drawing through the port still reaches the frame.
TEST_F(MonolIoBoardTest, BankBAnswersOnlyOutsideThePortsCopyMode) {
  board->WriteDrawingMode(6);
  board->WriteMask(0);
  board->BankB().Write(3, 0x1234);
  EXPECT_EQ(board->BankB().Read(3), 0x1234u);
  EXPECT_EQ(board->BankA().Read(3), 0u);
  io->Write16(board::kValue, 0x4000);
  io->Write8(board::kRasterOp, board::kRasterOpCopy);
  io->Write32(board::kPackedPort + 4 * 3, 0xFE);  // column 0 of group 0, row 3
  EXPECT_EQ(board->BankA().Read(3), 0x4000u);
}

// Bank A holds 1024 columns of 1024 words: the columns beyond the screen's 640 are memory too.
TEST_F(MonolIoBoardTest, BankAWordsBeyondTheScreenKeepWhatIsWritten) {
  board->WriteMask(0);
  const uint32_t indexes[] = {639 * 1024 + 5, 640 * 1024, 0xFFDFF, 0xFFFFF};
  for (const uint32_t i : indexes) board->BankA().Write(i, i & 0xFFFF);
  for (const uint32_t i : indexes) EXPECT_EQ(board->BankA().Read(i), i & 0xFFFF) << i;
}

}  // namespace monol_io_board_test
