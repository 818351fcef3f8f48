// The Tolvi board's register map: the plain registers of the register window and of the board
// space, the bit fields that share one shadow word per register, the four AD5532 DAC chips with
// the channels the family uses (some by board revision), the calibrator's strobed DAC register
// and the board-bus and Ostrel serial outputs. Built once by the hardware object's bring-up, in
// that order; every object is owned here and reached by its offset, mask or role. An object
// whose allocation fails stays null and the build goes on.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "acquisition/hw_reg.h"
#include "families/velmar/velmar_board_fields.h"

class cAD5532Dac;
class cAD5532DacChan;
class cHSSerialOut;
class cHwObj;
class cOstrelAddrSerialOut;
class cOstrelSerialOut;
class cStrobedDacReg;

namespace Tolvi {

// Register window offsets.
constexpr int32_t kRegControl = 0x0, kRegSecond = 0x4, kRegStatus = 0x8;
constexpr int32_t kRegHsShared8 = 0x10, kRegHsShared8B = 0x14;
constexpr int32_t kRegTimerA = 0x20, kRegTimerB = 0x24, kRegTimerC = 0x28, kRegTimerD = 0x2C;
constexpr int32_t kRegProbeFields = 0x30, kRegProbeData = 0x34;
constexpr int32_t kRegRefSelect = 0x40, kRegClockStatus = 0x44, kRegFans = 0x54;
constexpr int32_t kRegDacData = 0x110, kRegDacStatus = 0x114, kRegCalLevel = 0x120,
                  kRegCalibrator = 0x128, kRegMeasAdc = 0x130, kRegNvramAccess = 0x140,
                  kRegNvramData = 0x144, kRegTrigPath = 0x150, kRegPellowA = 0x160,
                  kRegPellowB = 0x164;
constexpr int32_t kRegAcqControl = 0x1000, kRegAcqStatus = 0x1004;
constexpr int32_t kRegInterpHesitation = 0x1010, kRegInterpAdc = 0x1014, kRegInterpCount = 0x1018;
constexpr int32_t kRegOstrelLines = 0x1100, kRegOstrelLines2 = 0x1104, kRegOstrelBus = 0x1110,
                  kRegOstrelData = 0x1120, kRegOstrelCapture = 0x1124, kRegOstrelStatus = 0x1128;
constexpr int32_t kRegKrnLines = 0x1150, kRegSwitches = 0x1160;
constexpr int32_t kRegSerialSelect = 0x1200, kRegSerialIn = 0x1204, kRegSerialOut = 0x1208;
constexpr int32_t kRegCalSignal = 0xF000, kRegBoardStatus = 0xF100, kRegKeyed = 0xFFF8;
// The register window's size; without the board a block of plain memory this large.
constexpr size_t kRegWindowBytes = 0x10000;
// Board-space offsets of the registers the families share.
constexpr size_t kBoardIntEnable = 0xA50000, kBoardIntShared = 0xA50004,
                 kBoardSharedA = 0xA58000, kBoardSharedB = 0xA58004, kBoardSharedC = 0xA58008;

// Bit fields by role.
constexpr unsigned int kFieldRefSelect = 0x2;
constexpr unsigned int kFieldTrigPath = 0x1, kFieldVexA = 0x2, kFieldClockPath = 0x4,
                       kFieldVexB = 0x8, kFieldTrigDriver = 0x10, kFieldDebugTrigger = 0x20,
                       kFieldDebugArm = 0x40, kFieldDebugDialog = 0x80, kFieldCalToAux = 0x100;
constexpr unsigned int kFieldCalEnable = 0x10, kFieldCalPathA = 0x20, kFieldCalPathB = 0x40,
                       kFieldCalPathC = 0x80, kFieldCalDebug = 0x1;
constexpr unsigned int kFieldKrnA = 0x1, kFieldKrnB = 0x4, kFieldKrnTest = 0x8, kFieldKrnC = 0x10;

// The board revisions from which the clock-path field exists and the calibrator field is upright.
constexpr int32_t kRevisionWithClockPath = 2;
// The revision bring-up takes when the board gave none: the newest rules.
constexpr int32_t kRevisionUnread = 16;

// The DAC channels by role (chip, channel).
struct sTolviDacRole {
  int32_t chip, channel;
};
constexpr sTolviDacRole kDacCalibratorCal = {0, 30}, kDacRefTune = {0, 31},
                        kDacOsc2Tune = {1, 29}, kDacTrigA = {1, 30}, kDacOsc1Tune = {1, 31},
                        kDacTrigB = {2, 30}, kDacExtTrig = {2, 31}, kDacCalLevel2 = {3, 30},
                        kDacCalLevel1 = {3, 31};
// The routing word of the external-trigger level channel (the chip index by default).
constexpr int32_t kExtTrigRoute = 4;

class cTolviRegMap {
 public:
  static constexpr int32_t kDacChips = 4;
  static constexpr int32_t kOstrelChips = 4;

  cTolviRegMap();
  ~cTolviRegMap();
  cTolviRegMap(const cTolviRegMap&) = delete;
  cTolviRegMap& operator=(const cTolviRegMap&) = delete;

  // The plain registers over the window and the board space (null: that space is missing), with
  // the keyed register entered in the hardware object's list; then the timer writes.
  void BuildRegisters(volatile uint8_t* window, volatile uint8_t* boardSpace, cHwObj& list);
  // The bit fields, the DAC chips and channels and the serial outputs, by the board revision.
  void BuildFields(int32_t revision);
  void BuildDacs(int32_t revision);
  void BuildSerialOuts();
  // Deletes everything, registers last.
  void Clear();

  // The first 32-bit register made at a window offset; null when the map has none.
  cHwReg<unsigned int>* Reg(int32_t offset) const;
  // The 16-bit probe registers and the shared 8-bit interrupt-enable register of the board space.
  cHwReg<unsigned short>* Reg16(int32_t offset) const;
  cHwReg<unsigned char>* IntEnable() const { return intEnable_.get(); }
  // A bit field of a register by its mask; null when it does not exist.
  cLatchBits<unsigned int>* Field(int32_t reg, unsigned int mask) const;
  cLatchBits<unsigned short>* ProbeField(unsigned int mask) const;
  cAD5532Dac* Dac(int32_t chip) const;
  cAD5532DacChan* DacChannel(sTolviDacRole role) const;
  // The routing word of a channel: the chip index unless set otherwise.
  int32_t DacRoute(sTolviDacRole role) const;
  // Input channel n's test and range DACs (null where the revision has none).
  cAD5532DacChan* TestDac(int32_t channel) const;
  cAD5532DacChan* RangeDac(int32_t channel) const;
  cStrobedDacReg* CalLevelReg() const { return calLevel_.get(); }
  // The AD5532 channel of an input's front-end test DAC: 28, or 29 from revision 2 on.
  static int32_t TestDacChannel(int32_t revision);
  cHSSerialOut* SerialOut(int32_t which) const;
  cOstrelSerialOut* OstrelOut(int32_t chip) const;
  cOstrelAddrSerialOut* OstrelAddrOut(int32_t chip) const;
  // The objects made, in the order made (a null object counts too).
  size_t RegisterCount() const { return regs_.size(); }

 private:
  struct sReg {
    int32_t offset;
    std::unique_ptr<cHwReg<unsigned int>> reg;
  };
  struct sField {
    int32_t reg;
    std::unique_ptr<cLatchBits<unsigned int>> field;
  };
  struct sDacChan {
    sTolviDacRole role;
    int32_t route;
    std::unique_ptr<cAD5532DacChan> chan;
  };
  void AddFields(int32_t reg, const unsigned int* masks, size_t n);
  cLatchBits<unsigned int>* AddField(int32_t reg, unsigned int mask);
  unsigned int* ShadowOf(int32_t reg);
  cAD5532DacChan* AddDacChannel(sTolviDacRole role);

  volatile uint8_t* window_ = nullptr;
  std::vector<sReg> regs_;
  std::unique_ptr<cHwReg<unsigned short>> probeFieldsReg_, probeDataReg_;
  std::unique_ptr<cHwRegNoRd<unsigned char>> hsShared8_;
  std::unique_ptr<cHwReg<unsigned char>> hsShared8B_;
  std::unique_ptr<cHwReg<unsigned char>> intEnable_, intShared_;
  std::unique_ptr<cHwReg<unsigned short>> sharedA16_, sharedB16_;
  std::unique_ptr<cHwReg<unsigned int>> sharedA32_, sharedC32_;
  // One shadow word per register with fields.
  struct sShadow {
    int32_t reg;
    unsigned int word;
  };
  std::vector<std::unique_ptr<sShadow>> shadows_;
  unsigned short probeShadow_ = 0;
  std::vector<std::unique_ptr<cLatchBits<unsigned short>>> probeFields_;
  std::vector<sField> fields_;
  std::unique_ptr<cAD5532Dac> dacs_[kDacChips];
  std::vector<sDacChan> dacChans_;
  cAD5532DacChan* testDacs_[kDacChips] = {};
  cAD5532DacChan* rangeDacs_[kDacChips] = {};
  std::unique_ptr<cStrobedDacReg> calLevel_;
  std::unique_ptr<cHSSerialOut> serialOuts_[Velmar::kSerialOutCount];
  std::unique_ptr<cOstrelSerialOut> ostrelOuts_[kOstrelChips];
  std::unique_ptr<cOstrelAddrSerialOut> ostrelAddrOuts_[kOstrelChips];
};

}  // namespace Tolvi
