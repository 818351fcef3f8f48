// Aux Out's source select on the two boards: the Velmar modes (4 DC, 8 the 50 MHz edge pulses,
// any other pulse mode 5 MHz) and the Tolvi meanings (4 DC, 8 the pulses, 2 the fast edge, 1 the
// aux trigger's square and 0 the trigger chip's output, neither of which leaves the board).
#include "sim/aux_out.h"

#include <gtest/gtest.h>

namespace aux_out_select_test {

class cNoBoard : public sim::cBoardAccess {
 public:
  uint32_t Word(uint32_t) const override { return 0; }
  void SetWord(uint32_t, uint32_t) override {}
};

TEST(AuxOutSelect, EachBoardGivesWhatItsSelectValueMeans) {
  using sim::cAuxOut;
  using sim::eSignalKind;
  const struct {
    bool tolvi;
    uint32_t select;
    eSignalKind kind;
    double hz;
  } cases[] = {
      {false, 4, eSignalKind::kDc, 0},     {false, 8, eSignalKind::kPulse, cAuxOut::kEdgePulseHz},
      {false, 2, eSignalKind::kPulse, cAuxOut::kPulseHz},
      {false, 1, eSignalKind::kPulse, cAuxOut::kPulseHz},
      {true, 4, eSignalKind::kDc, 0},      {true, 8, eSignalKind::kPulse, cAuxOut::kEdgePulseHz},
      {true, 2, eSignalKind::kPulse, cAuxOut::kPulseHz},
      {true, 1, eSignalKind::kDc, 0},      {true, 0, eSignalKind::kDc, 0},
      {true, 3, eSignalKind::kDc, 0},
  };
  cNoBoard board;
  cAuxOut::sPulseDacs dacs;
  dacs.amplitude = 11264;  // 0.5 V
  dacs.duty = 7624;
  for (const auto& c : cases) {
    cAuxOut aux;
    aux.SetTolviSelect(c.tolvi);
    aux.Write(cAuxOut::kRegLevel, 32768 + 1315, 0, board);  // about 0.1 V
    aux.Write(cAuxOut::kRegMode, c.select, 0, board);
    const sim::sSignal s = aux.Signal(dacs);
    EXPECT_EQ(s.kind, c.kind) << c.tolvi << " " << c.select;
    if (c.kind == eSignalKind::kPulse) {
      EXPECT_EQ(s.freq, c.hz) << c.tolvi << " " << c.select;
      EXPECT_NEAR(s.vpp, 0.5, 1e-9);
    } else {
      EXPECT_NEAR(s.offset, c.select == cAuxOut::kDcMode ? 0.1 : 0.0, 1e-3)
          << c.tolvi << " " << c.select;
    }
  }
}

}  // namespace aux_out_select_test
