/*
 * Serves the self tests' board calls from the instrument itself, looking up the hardware object or
 * the calibration manager afresh on each call that needs one. Calls for an input's DACs pass
 * through one null-checking lookup, so a write to an input without DACs does nothing and a code or
 * volts conversion gives zero. Saving and restoring the calibration constants form a pair that
 * shares one unlabelled byte layout. The accessor at the end picks between this board and a
 * replacement each time it is called.
 */
#include "families/velmar/selftest/velmar_selftest_board.h"

#include <cstring>

#include "acquisition/acq_if.h"
#include "acquisition/dac.h"
#include "acquisition/hw_reg.h"
#include "acquisition/scope_timer.h"
#include "acquisition/temp_sensor.h"
#include "calibration/cal_step.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_cal_mgr.h"
#include "families/velmar/velmar_cal_steps.h"
#include "families/velmar/velmar_chan_dacs.h"
#include "families/velmar/velmar_fedac_cal.h"
#include "families/velmar/velmar_front_end.h"
#include "families/velmar/velmar_gain.h"
#include "families/velmar/velmar_hw_obj.h"

namespace Velmar {

namespace velmar_selftest_board {

constexpr int32_t kFanRegister = 0x54;
constexpr int32_t kTempResolution = 8;
constexpr int32_t kTestDacChannel = 28;

// The instrument's board through the family's hardware object.
class cHardwareBoard final : public cVelmarSelfTestBoard {
 public:
  uint32_t ReadFanRegister() override {
    cVelmarHwObj* hw = g_pVelmarHwObj;
    if (!hw) return 0;
    cHwReg<unsigned int>* reg = hw->FindReg(kFanRegister);
    // The register is added only when the lookup finds none under this key.
    if (!reg) reg = hw->AddReg(kFanRegister);
    return reg ? reg->Read() : 0;
  }
  double ReadTemperature(int32_t sensor) override {
    cHSTempSensor* s = g_pVelmarHwObj ? g_pVelmarHwObj->TempSensor(sensor) : nullptr;
    return s ? s->ReadTemperature(kTempResolution) : 0.0;
  }
  // Packs the bytes of ftEndDac and then fedacOffset for each vertical entry, with no header or
  // count. RestoreFeDacConstants walks the same order, so a field added here must be added there
  // too. Without a calibration manager the result is empty.
  std::vector<uint8_t> SaveFeDacConstants() override {
    std::vector<uint8_t> saved;
    if (!g_pVelmarCalMgr) return saved;
    for (const sVelmarVertChanCal& v : g_pVelmarCalMgr->Block().vert) {
      const auto* a = reinterpret_cast<const uint8_t*>(&v.ftEndDac);
      saved.insert(saved.end(), a, a + sizeof v.ftEndDac);
      const auto* o = reinterpret_cast<const uint8_t*>(&v.fedacOffset);
      saved.insert(saved.end(), o, o + sizeof v.fedacOffset);
    }
    return saved;
  }
  void RestoreFeDacConstants(const std::vector<uint8_t>& saved) override {
    if (!g_pVelmarCalMgr) return;
    size_t at = 0;
    for (sVelmarVertChanCal& v : g_pVelmarCalMgr->Block().vert) {
      // Stops before an entry the buffer can't fill whole: an empty buffer changes nothing, and a
      // short one leaves the later entries as they are.
      if (at + sizeof v.ftEndDac + sizeof v.fedacOffset > saved.size()) return;
      std::memcpy(&v.ftEndDac, saved.data() + at, sizeof v.ftEndDac);
      at += sizeof v.ftEndDac;
      std::memcpy(&v.fedacOffset, saved.data() + at, sizeof v.fedacOffset);
      at += sizeof v.fedacOffset;
    }
  }
  // The step's log lines belong to a calibration run: in a self test they would stay on the
  // status line, so they go nowhere while it runs here.
  void RunFeDacCal() override {
    sTextWin* window = GetCalLogWindow();
    SetCalLogWindow(nullptr);
    VelmarFEDACCal().Run(0);
    SetCalLogWindow(window);
  }
  void WriteTestDac(int32_t channel, int32_t code) override {
    // The input selects the chip; the output on that chip is the same for every input.
    if (cAD5532Dac* chip = Chip(channel)) chip->WriteChannel(kTestDacChannel, code);
  }
  double MeasureTestDac(int32_t channel) override { return cVelmarFEDACCal::MeasureNode(channel); }
  double CodeToVolts(int32_t channel, int32_t code) override {
    cAD5532Dac* chip = Chip(channel);
    return chip ? chip->CodeToVolts(code) : 0.0;
  }
  int32_t VoltsToCode(int32_t channel, double volts) override {
    cAD5532Dac* chip = Chip(channel);
    return chip ? chip->VoltsToCode(volts) : 0;
  }
  void SetUserOffset(int32_t channel, int32_t code) override {
    if (cVelmarChanDacs* d = Dacs(channel)) d->SetUserOffset(code);
  }
  void Set1dBGain(int32_t channel, int32_t on) override {
    if (cVelmarChanDacs* d = Dacs(channel)) d->Set1dBGain(on);
  }
  void Set4dBGain(int32_t channel, int32_t on) override {
    if (cVelmarChanDacs* d = Dacs(channel)) d->Set4dBGain(on);
  }
  void Set6dBGain(int32_t channel, int32_t code) override {
    if (cVelmarChanDacs* d = Dacs(channel)) d->Set6dBGain(code);
  }
  void Set3dBVernier(int32_t channel, int32_t code) override {
    if (cVelmarChanDacs* d = Dacs(channel)) d->Set3dBVernier(code);
  }
  int32_t MeasureMeanCode(int32_t channel, double* mean) override {
    cVelmarFtEndDriver* g = g_pVelmarHwObj ? g_pVelmarHwObj->GainDriver(channel) : nullptr;
    // Without a driver the result is a failed acquisition and *mean is not written, so callers
    // must check the result before using the mean.
    if (!g) return kMeanAcqFailed;
    return g->MeasureMeanCode(mean);
  }
  void Delay(double seconds) override { g_ScopeTimerTable.Delay(seconds); }
  void RestoreChannel(int32_t channel) override {
    if (cVelmarFrontEnd* fe = CalFrontEnd(channel)) {
      // The reset has to come first: after ReapplyAll it would undo the settings just written.
      fe->ResetChannelDacs();
      fe->ReapplyAll();
    }
  }

 private:
  static cAD5532Dac* Chip(int32_t channel) {
    cVelmarChanDacs* d = Dacs(channel);
    return d ? d->Chip() : nullptr;
  }
  static cVelmarChanDacs* Dacs(int32_t channel) {
    return g_pVelmarHwObj ? g_pVelmarHwObj->ChanDacs(channel) : nullptr;
  }
};

// Not owned: whoever sets a board keeps it alive until another one or null is set.
cVelmarSelfTestBoard* g_board = nullptr;

}  // namespace velmar_selftest_board

cVelmarSelfTestBoard& VelmarSelfTestBoard() {
  static velmar_selftest_board::cHardwareBoard hardware;
  // A reference obtained earlier does not follow a later SetVelmarSelfTestBoard call.
  return velmar_selftest_board::g_board ? *velmar_selftest_board::g_board : hardware;
}

void SetVelmarSelfTestBoard(cVelmarSelfTestBoard* board) {
  velmar_selftest_board::g_board = board;
}

}  // namespace Velmar
