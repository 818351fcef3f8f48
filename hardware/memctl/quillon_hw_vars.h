// The board family's memory-controller variables: the values and queries by which a family
// shapes its chips (reset values, clock settings, chip kinds and slots, the ready chain). One
// instance of the family's subclass is installed by the family; until then these defaults answer,
// which are the values every family shares where they agree.
#pragma once
#include <cstdint>
#include <memory>

class cQuillonHwVars {
 public:
  virtual ~cQuillonHwVars() = default;

  // Register-control block.
  virtual int32_t ReverseBitsDefault(int32_t /*port*/) { return 0; }
  // Port select (slice variant) of a kind: negative, zero or positive.
  virtual int32_t GetPortSelect(int32_t kind) { return kind == 3 ? 0 : 1; }
  virtual bool PhaseAdjust(int32_t /*kind*/) { return false; }
  virtual uint8_t XorByteDefault(int32_t /*port*/, int32_t /*kind*/) { return 255; }
  virtual int32_t GraySelection() { return 2; }
  // Linear corrector.
  virtual int32_t LinCorOptionA() { return 0; }
  virtual int32_t LinCorOptionB() { return 0; }
  virtual int32_t DitherBiasBase() { return 16; }
  virtual uint32_t LinCorFullScale() { return 256; }
  // Acquisition control.
  virtual uint8_t AcqCtlValue1() { return 10; }
  virtual uint8_t AcqCtlValue2() { return 10; }
  // Acquisition memory.
  virtual int32_t AcqMemFlag() { return 0; }
  virtual uint8_t AcqMemValueA() { return 0; }
  virtual uint8_t RamPortTiming() { return 0; }          // value B, also the default timing
  virtual uint8_t RamCaptureSetting() { return 250; }
  virtual int32_t MemoryOption() { return 0; }           // 0-13
  virtual int32_t DeviceCount() { return 4; }
  virtual uint32_t AcqMemValueC() { return 0; }
  virtual uint32_t PortStartWord() { return 0; }
  virtual double TimeT() { return 0.0; }
  virtual double PeriodP(int32_t /*master*/) { return 1.0; }
  virtual int32_t PortRoutingMode() { return 0; }
  virtual int32_t DmaMode() { return 2; }
  // Timer block.
  virtual uint8_t TimerLatchDefault() { return 0; }
  // Chip.
  virtual int32_t SystemCode() { return 0; }
  virtual int32_t ChipKind(int32_t slot) { return slot >= 4 ? 3 : 0; }
  virtual int32_t IsMaster(int32_t slot) { return slot == 0 ? 1 : 0; }
  virtual int32_t SlotValue(int32_t /*slot*/) { return 0; }
  virtual uint8_t SecondSet(int32_t kind) { return kind == 3 ? 1 : 0; }
  virtual int32_t ActivityDefault() { return 0; }
  // ADC-slice delays: the variant number (2 loads the 13 defaults of the variant with partners),
  // the variant's default delay of an index 0-12 and the base default of an index 0-21.
  virtual int32_t SliceVariantNumber() { return 0; }
  virtual int32_t DefaultSliceDelay(int32_t /*index*/) { return 0; }
  virtual int32_t BaseSliceDelay(int32_t /*index*/) { return 0; }
  // Reducer output mode.
  virtual int32_t ReducerFlag() { return 0; }
  // Manager: the mapped register window of a slot (null when not mapped), the data sources a
  // slot's chip serves (out gets one or two; the count), the muxing mode (2 = paired) and the
  // register-mode word (0 while simulated, 2 on hardware).
  virtual volatile void* MappedRegisterBase(int32_t /*slot*/) { return nullptr; }
  virtual int32_t SourcesOfSlot(int32_t slot, int32_t out[2]) {
    out[0] = slot;
    return 1;
  }
  virtual int32_t MuxingMode() { return 0; }
  // The muxing mode the channel muxing configuration tests for its pairs: 1 (a muxed pair
  // interleaves the converters of its two channels); no family answers otherwise.
  int32_t GetMuxingMode() const { return 1; }
  // The two chips of a paired source each hold every other sample of it (the converters of the
  // pair interleave), rather than the whole record each.
  virtual bool PairedChipsInterleave() { return false; }
  virtual void SetRegisterMode(int32_t mode) { registerMode = mode; }
  int32_t registerMode = 2;
  // Utility: the three clock settings of every chip, the master's clock setting, the
  // clock-feedback query, the chain order (slot at a ready-chain position; 6 or more ends it),
  // the merge order of a pair and the digital-sample bit map (16 target bit positions).
  virtual int32_t ClockSetting(int32_t /*n*/) { return 0; }
  virtual int32_t MasterClockSetting() { return 0; }
  virtual int32_t ClockFeedback() { return 0; }
  virtual int32_t ChainOrder(int32_t position) { return position == 0 ? 0 : 6; }
  virtual int32_t MergeOrder(int32_t /*slot*/) { return 0; }
  // Raw acquisitions: a source's partner value (non-zero: its data come in on its chip's partner
  // input), and the sources an ADC-slice index reads (one, or two for a chip pair; the count).
  virtual int32_t PartnerValue(int32_t /*source*/) { return 0; }
  virtual int32_t RawSourcesOf(int32_t index, int32_t out[2], int32_t /*pair*/) {
    out[0] = index;
    return 1;
  }
  virtual const int32_t* BitMap();
};

// The installed variables (never null; the defaults above until a family installs its own).
cQuillonHwVars& QuillonHwVars();
void InstallQuillonHwVars(std::unique_ptr<cQuillonHwVars> vars);
