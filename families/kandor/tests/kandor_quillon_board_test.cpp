// The Kandor board as the memory-controller code sees it: the raw run on the arm field, the
// interpolator's calibration select on the control latch, the status register and the latch
// switched into simulation and back, the interpolator's busy sense and the three control
// switches of the acquisition logic's reset.
#include "families/kandor/kandor_quillon_board.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "acquisition/acq_if.h"
#include "families/kandor/kandor_acq_if.h"
#include "families/kandor/kandor_acq_status.h"
#include "families/kandor/tests/kandor_test_window.h"
#include "hardware/memctl/sim/quillon_sim_client.h"

namespace kandor_quillon_board_test {

using namespace Kandor;

// A simulator that keeps its registers by address and records the writes.
class RegisterSim : public cQuillonSimClient {
 public:
  uint32_t ReadRegister(uint32_t, uint32_t address) override {
    return address == statusAddress ? status : 0;
  }
  void WriteRegister(uint32_t, uint32_t address, uint32_t value) override {
    writes.push_back({address, value});
    if (address == statusAddress) status = value;
  }
  static constexpr uint32_t statusAddress = kRegAcqStatus + cKandorAcqStatus::kSimOffset;
  uint32_t status = 0;
  std::vector<std::pair<uint32_t, uint32_t>> writes;
};

struct Board {
  Board() : map(1) {
    CreateAcqStatus(map.Base(), true, &sim);
    CreateMemCtlLatch(map.Base(), true, &sim);
    g_pAcqIF = &acq;
  }
  ~Board() {
    g_pAcqIF = nullptr;
    DeleteMemCtlLatch();
    DeleteAcqStatus();
  }
  uint32_t Control() const { return map.acq.U32(kRegControlFields); }
  uint32_t AcqControl() const { return map.acq.U32(kRegAcqControlFields); }
  void SetStatusWord(uint32_t s) {
    uint8_t* at = map.Base() + kRegAcqStatus;
    std::memcpy(at, &s, sizeof s);
  }
  kandor_test::Map map;
  RegisterSim sim;
  cKandorAcqIF acq;
  cKandorQuillonBoard board;
};

TEST(KandorQuillonBoard, RawRunAndCalibrationSelectOnTheBoardsFields) {
  Board b;
  b.board.SetRawRun(true);
  EXPECT_EQ(b.Control() & kFieldArm, kFieldArm);
  b.board.SetIcalLatch(1);
  EXPECT_EQ(b.Control() & kFieldMemCtl, kFieldMemCtl);
  b.board.SetRawRun(false);
  b.board.SetIcalLatch(0);
  EXPECT_EQ(b.Control() & (kFieldArm | kFieldMemCtl), 0u);
}

// Bit 0x10 of the Kandor status says the interpolator is ready.
TEST(KandorQuillonBoard, TheInterpolatorIsBusyWhileItsReadyBitIsClear) {
  Board b;
  b.SetStatusWord(0x10);
  EXPECT_FALSE(b.board.InterpolatorBusy());
  b.SetStatusWord(0);
  EXPECT_TRUE(b.board.InterpolatorBusy());
}

// The status register and the control latch follow the controllers into simulation: the
// simulator sees the arm and the select there, the board's registers stay as they were.
TEST(KandorQuillonBoard, StatusAndLatchFollowTheSimulation) {
  Board b;
  EXPECT_TRUE(b.board.HasSimulatedStatus());
  b.board.SelectSimulatedStatus(true);
  b.board.Arm(0);
  b.board.SetIcalLatch(1);
  EXPECT_EQ(b.sim.status & cKandorAcqStatus::kArm, cKandorAcqStatus::kArm);
  ASSERT_FALSE(b.sim.writes.empty());
  EXPECT_EQ(b.sim.writes.back().first, kRegControlFields + cSwitchedLatch::kSimBase);
  EXPECT_EQ(b.sim.writes.back().second & kFieldMemCtl, kFieldMemCtl);
  EXPECT_EQ(b.map.acq.U32(kRegAcqStatus), 0u);
  EXPECT_EQ(b.Control() & kFieldMemCtl, 0u);
  b.board.SelectSimulatedStatus(false);
  b.board.Arm(0);
  EXPECT_EQ(b.map.acq.U32(kRegAcqStatus) & cKandorAcqStatus::kArm, cKandorAcqStatus::kArm);
}

// The reset of the acquisition logic drives the interface's switches A, B and C: the board's
// latch fields 0x2000, 0x4000 and 0x10000 of 0xA110C0; another index changes nothing.
TEST(KandorQuillonBoard, TheControlSwitchesAreTheInterfacesLatchFields) {
  struct Case {
    int32_t which;
    uint32_t field;
  };
  const Case cases[] = {{0, kFieldCalRouteA}, {1, kFieldCalRouteB}, {2, kFieldCalRouteC},
                        {3, 0}};
  Board b;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.which);
    const uint32_t before = b.AcqControl();
    b.board.SetControl(c.which, 1);
    EXPECT_EQ(b.AcqControl() & ~before, c.field);
    b.board.SetControl(c.which, 0);
    EXPECT_EQ(b.AcqControl(), before);
  }
}

}  // namespace kandor_quillon_board_test
