// The Velmar family's view of the board for the memory-controller code, over the simulated
// device: the power-on bring-up finds nothing and a raw acquisition runs through it.
#include "families/velmar/velmar_quillon_board.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/tests/sim_acq_rig.h"

namespace velmar_quillon_board_test {

using sim_rig::SimAcqTest;

// The family's board, with the critical errors recorded instead of shown.
class cRecordingBoard : public Velmar::cVelmarQuillonBoard {
 public:
  cRecordingBoard(cHSAcqStatus* status, std::string& errors)
      : cVelmarQuillonBoard(status), errors_(errors) {}
  uint32_t ReadStatus() override {
    sim_rig::Clock()->AdvanceNs(sim_rig::kPollNs);
    return cVelmarQuillonBoard::ReadStatus();
  }
  void ShowCriticalError(const char* text) override { errors_ += text; }

 private:
  std::string& errors_;
};

class VelmarQuillonBoard : public SimAcqTest {
 protected:
  void StartWithFamilyBoard() {
    StartInstrument();
    InstallQuillonBoardNeighbours(std::make_unique<cRecordingBoard>(status.get(), errors));
  }
  std::string errors;
};

TEST_F(VelmarQuillonBoard, TheBringUpFindsNothingAndTheMemControllerRuns) {
  StartWithFamilyBoard();
  g_pQuillonUtil->Init();
  EXPECT_EQ(errors, "");
  EXPECT_TRUE(g_pQuillonUtil->Initialised());
  char text[kQuillonTextSize] = {};
  const uint64_t before = Acq().Completed();
  EXPECT_TRUE(g_pQuillonUtil->RunAcquisition(1, 0, text, 0)) << text;
  EXPECT_EQ(Acq().Completed(), before + 1);
}

}  // namespace velmar_quillon_board_test

namespace velmar_quillon_board_test {

// The RAM calibration (as the raw records) runs acquisitions of its own; the acquisition loop may
// be asked to stop meanwhile (a settings change pauses it), which must not keep them from ending.
TEST_F(VelmarQuillonBoard, ItsOwnRunsCompleteWhileTheLoopIsAskedToStop) {
  StartWithFamilyBoard();
  g_pQuillonUtil->Init();
  for (int32_t stopAsked : {0, 1}) {
    SCOPED_TRACE(stopAsked);
    status->SetStopRequest(stopAsked);
    char message[kQuillonMessageBytes] = {};
    EXPECT_TRUE(RunRamCalibration(message)) << message;
    EXPECT_STREQ(message, "");
  }
  status->SetStopRequest(0);
}

}  // namespace velmar_quillon_board_test
