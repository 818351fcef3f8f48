/*
 * Builds the controls of the debug screen and keeps their values in step with the trigger chips.
 * The items are made once, on the first request for the list, and their values live in static
 * arrays indexed by item id. A change runs the item's callback, which finds the new value in those
 * arrays, acts on a chip and usually reloads the shown values afterwards. The register number and
 * data items work on the secondary chip when there is one and on the logic trigger otherwise. The
 * other items for the secondary chip change no hardware without it.
 */
#include "trigger/model/trig_debug_items.h"

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/instrument_info.h"
#include "settings/control_store.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "trigger/drivers/krn_secondary.h"
#include "trigger/drivers/logic_trig.h"
#include "trigger/drivers/vex_krn_trigger.h"
#include "trigger/trig_driver.h"
#include "trigger/trigger_latch.h"

namespace trig_debug_items {

using namespace trig_debug;

constexpr uint32_t kAll = 0xFFFFFFFFu;
// Two of these limits are wider than what can be written. Register number 128 can be entered and
// reads as register 0, and logic trigger addresses from 50 to 63 can be entered but are refused by
// the buttons.
constexpr uint32_t kBankMax = 65535, kHighWordMax = 255, kNibbleMax = 15, kDelayMax = 63,
                   kLtAddrMax = 63, kLtDataMax = 255, kRegNumMax = 128;
constexpr int32_t kDigits = 10;
constexpr const char* kInvalidRegister = "Invalid register number!";
// The named bit fields of item 39: register, shift, width.
struct sBitField {
  int32_t reg, shift, width;
};
// The row index is the choice value of the bit name item, so the rows and the choices must stay in
// the same order. The last row covers bits 4 and 5 of register 1.
constexpr sBitField kBitFields[3] = {{0, 0, 1}, {1, 0, 4}, {1, 4, 2}};
// The test field is the index of "TestInput" in the table of field names, so the two must move
// together.
constexpr int32_t kPatternFields = 7, kTestField = 6;

// Controls keep pointers into this object, so nothing in it may move once they are made. That is
// why the limits sit in a deque, which leaves its elements in place as it grows. The arrays are
// indexed directly by id, and ids without an item just leave their slots unused.
struct Storage {
  sControlStore store{kGroup};
  std::deque<sLimitsUInt> limits;
  uint32_t current[kLastItem + 1] = {};
  uint32_t shadow[kLastItem + 1] = {};
  uint32_t defaults[kLastItem + 1] = {};
  sControl* items[kLastItem + 1] = {};
  // Empty until the items are made, which also serves as the sign that they still have to be.
  std::vector<sControl*> terminated;
};

Storage& S() {
  static Storage s;
  return s;
}

uint32_t& Value(int32_t id) { return S().current[id]; }

// Writes both copies so that they agree, and tells nobody. Callers follow it with Notify once the
// values are in place.
void Set(int32_t id, uint32_t v) {
  S().current[id] = v;
  S().shadow[id] = v;
}

// The pointer is null for an id without an item and for every id before the list is built. The
// notification must not run the item's own callback, because the refresh notifies the register
// number, whose callback is itself a refresh.
void Notify(int32_t id) {
  if (sControl* c = S().items[id]) NotifyControlChanged(c);
}

// Prefers the chip's own port and falls back to the global one, even when the chip is null. The
// result can still be null, so callers test it.
cKrnRegPort* Port(cKrnSecondaryTrigger* k) { return k && k->Port() ? k->Port() : g_pKrnRegPort; }

// The counter mode a qualifier's control word shows: bits 4, 5 and 6 read as 4, 2 and 1.
uint32_t CounterModeOf(uint32_t word) {
  // The weights run against the bit order: bit 4 counts 4 and bit 6 counts 1. Bits 4 and 5 give 6,
  // which is mode 2; bits 4 and 6 give 5, which falls to the default, mode 1.
  const uint32_t k = krn::Field(word, 4, 1) * 4 + krn::Field(word, 5, 1) * 2 + krn::Field(word, 6, 1);
  switch (k) {
    case 2: return 0;
    case 6: return 2;
    case 7: return 3;
    default: return 1;
  }
}

const sBitField& SelectedBitField() {
  const uint32_t name = Value(kBitName);
  // A value outside the table selects the first field rather than reading past the end.
  return kBitFields[name < 3 ? name : 0];
}

// Reloads the two data items from the bit name and register number now selected. It also works
// without the secondary chip, so the full refresh can run it before looking for one.
void PartialRefresh() {
  cKrnSecondaryTrigger* k = TrigDebugSecondaryChip();
  Notify(kBitName);
  if (cKrnRegPort* port = Port(k)) {
    const sBitField& f = SelectedBitField();
    Set(kBitData, krn::Field(port->GetCached(f.reg), f.shift, f.width));
  }
  Notify(kBitData);
  Notify(kRegNum);
  const int32_t reg = static_cast<int32_t>(Value(kRegNum));
  if (k) {
    // The chip interfaces take the register number modulo 128.
    if (cKrnRegPort* port = Port(k)) Set(kRegData, port->Read(reg % kKrnRegisterCount));
  } else {
    // A number past the logic trigger's registers shows 0 and is never passed on as an index.
    Set(kRegData, reg < kLogicRegCount ? LogicTrigger().GetCached(reg) : 0);
  }
  Notify(kRegData);
}

// Pauses a running acquisition before a chip changes.
void Prologue() { PauseAcquisition(); }

// Writes the secondary chip's image after a change made by `change`; false without the chip.
template <typename F>
bool ChangeSecondary(F change) {
  cKrnSecondaryTrigger* k = TrigDebugSecondaryChip();
  // The false result makes callers skip their refresh, so the value just entered stays in the
  // item.
  if (!k) return false;
  Prologue();
  change(*k);
  // Setters may change no more than the image, so the image is written out after each change and
  // before any refresh reads the port's cache.
  k->WriteAllRegisters();
  return true;
}

void OnRefresh(sControl*, uint32_t) {
  RefreshBanks();
  // Without a secondary chip the remaining items keep what they hold and only the banks are
  // reloaded.
  if (g_InstrumentInfo.HasKrnTrigger() || TrigDebugSecondaryChip()) RefreshTrigDebug();
}

void OnBank(sControl* c, uint32_t) {
  Prologue();
  PrimaryTriggerChip().GetChipIF()->WriteReg(c->id - kBank0, Value(c->id));
}

void OnFullRefresh(sControl*, uint32_t) { RefreshTrigDebug(); }

void OnRegData(sControl*, uint32_t) {
  const uint32_t reg = Value(kRegNum);
  const uint32_t data = Value(kRegData);
  cKrnSecondaryTrigger* k = TrigDebugSecondaryChip();
  if (k) {
    // Writing stops earlier than reading: a number can be readable and still be refused here.
    if (reg < static_cast<uint32_t>(kKrnWriteRegisterCount)) {
      Prologue();
      // The data goes into the image first, so later writes of the whole image send the new value
      // instead of restoring the old one.
      k->SetShadowRegister(static_cast<int32_t>(reg), data);
      k->WriteAllRegisters();
    } else {
      TrigDriverNeighbours().ShowNotice(kInvalidRegister);
    }
  } else if (reg < static_cast<uint32_t>(kLogicRegCount)) {
    Prologue();
    LogicTrigger().GetIF()->WriteReg(static_cast<int32_t>(reg), data);
  } else {
    TrigDriverNeighbours().ShowNotice(kInvalidRegister);
  }
  // Runs after a refusal as well, so the rejected data is replaced by what the selected register
  // holds.
  RefreshTrigDebug();
}

void OnBitData(sControl*, uint32_t) {
  cKrnSecondaryTrigger* k = TrigDebugSecondaryChip();
  cKrnRegPort* port = Port(k);
  // Both tests are needed, since the global port can exist without a chip.
  if (!k || !port) return;
  Prologue();
  const sBitField& f = SelectedBitField();
  // Starts from the cached word so that the bits around the field survive. With 0x00600000 in
  // register 1, entering 0x1F for bits 4 and 5 writes 0x00600030. Only the port is written: the
  // chip's image doesn't learn of the change.
  port->Write(f.reg, krn::WithField(port->GetCached(f.reg), f.shift, f.width, Value(kBitData)));
  RefreshTrigDebug();
}

void OnConfig(sControl* c, uint32_t) {
  const int32_t v = static_cast<int32_t>(Value(c->id));
  const bool changed = ChangeSecondary([&](cKrnSecondaryTrigger& k) {
    switch (c->id) {
      case kClockSrc: k.SetClockSourceSelect(v); break;
      case kDataSrc: k.SetDataSourceSelect(v); break;
      case kQual1Output: k.SetQualifierOutput(0, v); break;
      case kQual2Output: k.SetQualifierOutput(1, v); break;
      // The setter's mode codes lie two above the item's values, so choice 3 is passed as 5.
      // Reading back through CounterModeOf gives the item's value without the offset.
      case kQual1Mode: k.SetCounterMode(0, v + 2); break;
      case kQual2Mode: k.SetCounterMode(1, v + 2); break;
      default: break;
    }
  });
  if (changed) PartialRefresh();
}

void OnPatternMode(sControl*, uint32_t) {
  if (ChangeSecondary([](cKrnSecondaryTrigger& k) {
        k.SetPatternMode(static_cast<int32_t>(Value(kPatSrc)), Value(kPatMode) ? 1 : 0);
      }))
    RefreshTrigDebug();
}

void OnPatternWord(sControl* c, uint32_t) {
  const bool high = c->id >= kPatHighFirst;
  // Low and high words are two runs of seven ids in the same field order. Id 51 is field 1 of the
  // low run, and id 63 is field 6 of the high run, the test input.
  const int32_t field = c->id - (high ? kPatHighFirst : kPatLowFirst);
  // The test input is one pair for every unit.
  const int32_t unit = field == kTestField ? 0 : static_cast<int32_t>(Value(kPatSrc));
  if (ChangeSecondary([&](cKrnSecondaryTrigger& k) {
        k.SetPatternWord(unit, field, high ? 1 : 0, Value(c->id));
      }))
    RefreshTrigDebug();
}

void OnCounter(sControl* c, uint32_t) {
  const bool greater = c->id == kQual1GtHigh || c->id == kQual1GtLow;
  // A load takes both parts of the counter, so changing one part sends the other again from its
  // item. The third argument picks which of the two counters is loaded.
  if (ChangeSecondary([&](cKrnSecondaryTrigger& k) {
        if (greater) k.SetQualifierLoad(0, 1, Value(kQual1GtHigh), Value(kQual1GtLow));
        else k.SetQualifierLoad(0, 0, Value(kQual1LtHigh), Value(kQual1LtLow));
      }))
    RefreshTrigDebug();
}

void OnDelay(sControl* c, uint32_t) {
  if (ChangeSecondary([&](cKrnSecondaryTrigger& k) {
        k.SetSingleEdgeDelay(c->id == kQual1Delay ? 0 : 1, static_cast<int32_t>(Value(c->id)));
      }))
    RefreshTrigDebug();
}

// The logic trigger's registers end at 49: larger addresses show the message and touch nothing.
bool LogicAddress(int32_t* reg) {
  *reg = static_cast<int32_t>(Value(kLtAddr));
  if (*reg < kLogicRegCount) return true;
  TrigDriverNeighbours().ShowNotice(kInvalidRegister);
  return false;
}

void OnLtWrite(sControl*, uint32_t) {
  int32_t reg = 0;
  if (!LogicAddress(&reg)) return;
  cLogicTrigIF* chip = LogicTrigger().GetIF();
  chip->WriteReg(reg, Value(kLtData));
  // Reads the register straight back, so the item shows what the chip returns rather than what was
  // sent.
  Set(kLtReadBack, chip->ReadReg(reg));
  Notify(kLtReadBack);
}

void OnLtRead(sControl*, uint32_t) {
  int32_t reg = 0;
  if (!LogicAddress(&reg)) return;
  Set(kLtReadBack, LogicTrigger().GetIF()->ReadReg(reg));
  Notify(kLtReadBack);
}

void AddButton(int32_t id, const char* name, ControlNotifyFn notify) {
  Storage& s = S();
  s.items[id] = s.store.Add(id, kControlMomentary, kCtlSkip, name, nullptr, notify);
}

void AddNumber(int32_t id, const char* name, uint32_t max, ControlNotifyFn notify) {
  Storage& s = S();
  sLimitsUInt* limits = &s.limits.emplace_back(sLimitsUInt{0, max, 1, 1});
  // The control points straight at the storage slots, so callbacks see a new number through Value
  // without any copying.
  sContinuousValue v{kSubtypeUInt, 0, kDigits, 0, nullptr, limits, nullptr,
                     &s.current[id], &s.defaults[id], &s.shadow[id], nullptr, nullptr};
  s.items[id] = s.store.Add(id, kControlContinuous, kCtlSkip, name,
                            &s.store.values.emplace_back(v), notify);
}

// The value is what gets stored and handed to the callbacks; the position in the list only sets
// the order of the choices.
struct Choice {
  int32_t value;
  const char* text;
};

void AddChoice(int32_t id, const char* name, std::initializer_list<Choice> choices,
               uint32_t initial, ControlNotifyFn notify) {
  Storage& s = S();
  auto& e = s.store.entries.emplace_back();
  for (const Choice& c : choices) e.push_back({c.value, 0, 0, s.store.Name(c.text), nullptr});
  // The initial choice is also kept as the default, which is what a reset copies back. Number
  // items have no such step and default to zero.
  s.current[id] = s.shadow[id] = s.defaults[id] = initial;
  // The entries' address is taken after the loop because adding entries can move them. The casts
  // view the unsigned slots as signed, which the language permits for matching integer types.
  sOneOfNValue v{static_cast<int32_t>(e.size()), 0, 0, reinterpret_cast<int32_t*>(&s.current[id]),
                 reinterpret_cast<const int32_t*>(&s.defaults[id]), e.data(), nullptr, nullptr,
                 reinterpret_cast<int32_t*>(&s.shadow[id])};
  s.items[id] = s.store.Add(id, kControlOneOfN, kCtlSkip, name,
                            &s.store.values.emplace_back(v), notify);
}

const char* const kFieldNames[kPatternFields] = {"ChanEnable",    "ChanPolarity", "OrdEdgeEnable",
                                                 "NegEdgeEnable", "PosEdgeEnable", "TestEnable",
                                                 "TestInput"};

void MakeItems() {
  AddButton(kRefresh, "Refresh", OnRefresh);
  const char* const banks[4] = {"Vex Bank0", "Vex Bank1", "Vex Bank2", "Vex Bank3"};
  for (int32_t n = 0; n < 4; ++n) AddNumber(kBank0 + n, banks[n], kBankMax, OnBank);
  AddNumber(kRegNum, "KRN Reg Num", kRegNumMax, OnFullRefresh);
  AddNumber(kRegData, "KRN Reg Data", kAll, OnRegData);
  AddChoice(kBitName, "KRN Bit Name", {{0, "uPinit"}, {1, "uPhlddbit[3:0]"}, {2, "uPhldevntmxs1s0"}},
            0, OnFullRefresh);
  AddNumber(kBitData, "KRN Bit Data", kAll, OnBitData);
  AddButton(kWrite, "Write", nullptr);
  AddChoice(kClockSrc, "KRN Clock Src", {{0, "Qual2"}, {1, "0"}, {2, "0"}, {3, "0"}}, 0, OnConfig);
  AddChoice(kDataSrc, "KRNDataSrc", {{0, "Qual1"}, {1, "0"}, {2, "1"}, {3, "1 again"}}, 0,
            OnConfig);
  AddChoice(kQual1Output, "KRNQual1Output",
            {{0, "Time Qual"}, {1, "PatDet"}, {2, "Seq State"}, {3, "Delay"}}, 1, OnConfig);
  AddChoice(kQual2Output, "KRNQual2Output",
            {{0, "Time Qual"}, {1, "PatDet"}, {2, "Dly Seq"}, {3, "Interval Clk"}}, 1, OnConfig);
  // The list starts with "<", whose value is 1, so position and value differ. The values have to
  // match what CounterModeOf returns.
  const std::initializer_list<Choice> modes = {
      {1, "<"}, {0, ">"}, {2, "in range"}, {3, "out of range"}};
  AddChoice(kQual1Mode, "KRNQual1CntrMode", modes, 1, OnConfig);
  AddChoice(kQual2Mode, "KRNQual2CntrMode", modes, 1, OnConfig);
  AddChoice(kPatSrc, "KRNPatSrc", {{0, "Pat 1"}, {1, "Pat 2"}, {2, "Pat 3"}, {3, "Pat 4"}}, 0,
            OnFullRefresh);
  AddChoice(kPatMode, "KRNPatMode", {{0, "AND/NOR"}, {1, "OR/NAND"}}, 0, OnPatternMode);
  for (int32_t k = 0; k < kPatternFields; ++k) {
    const std::string low = std::string("KRNPatLowBits") + kFieldNames[k];
    AddNumber(kPatLowFirst + k, low.c_str(), kAll, OnPatternWord);
  }
  for (int32_t k = 0; k < kPatternFields; ++k) {
    const std::string high = std::string("KRNPatHighBits") + kFieldNames[k];
    AddNumber(kPatHighFirst + k, high.c_str(), kHighWordMax, OnPatternWord);
  }
  AddNumber(kQual1GtHigh, "KRNHighBitsQual1GTCntr", kAll, OnCounter);
  AddNumber(kQual1GtLow, "KRNLowBitsQual1GTCntr", kNibbleMax, OnCounter);
  AddNumber(kQual1LtHigh, "KRNHighBitsQual1LTCntr", kAll, OnCounter);
  AddNumber(kQual1LtLow, "KRNLowBitsQual1LTCntr", kNibbleMax, OnCounter);
  AddNumber(kQual1Delay, "KRNQual1Delay", kDelayMax, OnDelay);
  AddNumber(kQual2Delay, "KRNQual2Delay", kDelayMax, OnDelay);
  // Typing an address or data only stores it; the chip is reached when one of the two buttons
  // below is pressed.
  AddNumber(kLtAddr, "LTAddr", kLtAddrMax, nullptr);
  AddNumber(kLtData, "LTData", kLtDataMax, nullptr);
  AddNumber(kLtReadBack, "LTData", kLtDataMax, nullptr);
  AddButton(kLtWriteData, "Write Data", OnLtWrite);
  AddButton(kLtReadData, "Read Data", OnLtRead);
}

}  // namespace trig_debug_items

sControl* const* TrigDebugControls() {
  trig_debug_items::Storage& s = trig_debug_items::S();
  // Later calls return the same array, so asking again adds no duplicates and earlier pointers
  // stay good.
  if (s.terminated.empty()) {
    trig_debug_items::MakeItems();
    s.terminated = s.store.list;
    s.terminated.push_back(nullptr);
  }
  return s.terminated.data();
}

sControl* TrigDebugItem(int32_t id) {
  // Builds the items if no one has asked for the list yet; otherwise every lookup would give null.
  TrigDebugControls();
  return id >= 0 && id <= trig_debug::kLastItem ? trig_debug_items::S().items[id] : nullptr;
}

uint32_t TrigDebugValue(int32_t id) {
  return id >= 0 && id <= trig_debug::kLastItem ? trig_debug_items::Value(id) : 0;
}

cKrnSecondaryTrigger* TrigDebugSecondaryChip() {
  // The cast gives null both for a missing driver and for one of another type, and then the global
  // chip is used. That may be null too, so callers check the result.
  if (auto* driver = dynamic_cast<cVexKrnTrigger*>(g_pTrigDriver)) return &driver->GetSecondaryChip();
  return g_pKrnSecondary;
}

void RefreshBanks() {
  uint32_t words[4] = {};
  PrimaryTriggerChip().ReadBanks(words);
  for (int32_t n = 0; n < 4; ++n) trig_debug_items::Set(trig_debug::kBank0 + n, words[n]);
  // A second loop, so that all four values are in place before the first notification goes out.
  for (int32_t n = 0; n < 4; ++n) trig_debug_items::Notify(trig_debug::kBank0 + n);
}

void RefreshTrigDebug() {
  using namespace trig_debug;
  namespace t = trig_debug_items;
  t::PartialRefresh();
  cKrnSecondaryTrigger* k = TrigDebugSecondaryChip();
  if (!k) return;
  if (cKrnRegPort* port = t::Port(k)) {
    const uint32_t r1 = port->GetCached(krn::kRegControl);
    const uint32_t q1 = port->GetCached(krn::kRegQual1), q2 = port->GetCached(krn::kRegQual2);
    // Keeps the unit within 0 to 3, as the shift below would turn negative for larger values.
    const uint32_t unit = t::Value(kPatSrc) < 4 ? t::Value(kPatSrc) : 0;
    t::Set(kClockSrc, krn::Field(r1, 19, 2));
    t::Set(kDataSrc, krn::Field(r1, 17, 2));
    t::Set(kQual1Output, krn::Field(q1, 16, 2));
    t::Set(kQual1Mode, t::CounterModeOf(q1));
    t::Set(kQual2Output, krn::Field(q2, 16, 2));
    t::Set(kQual2Mode, t::CounterModeOf(q2));
    // The mode bits run backwards: unit 0 is in bit 3 and unit 3 in bit 0.
    t::Set(kPatMode, krn::Field(port->GetCached(krn::kRegPatternMode), 3 - static_cast<int32_t>(unit), 1));
    for (int32_t id = kClockSrc; id <= kPatMode; ++id) t::Notify(id);
  }
  const int32_t unit = static_cast<int32_t>(t::Value(kPatSrc));
  for (int32_t f = 0; f < t::kPatternFields; ++f) {
    t::Set(kPatLowFirst + f, k->GetPatternWord(unit, f, 0));
    t::Set(kPatHighFirst + f, k->GetPatternWord(unit, f, 1));
  }
  // The order is fixed by hand and not quite ascending: 54 goes before 53 and 61 before 60. All
  // the values are already set by then.
  for (int32_t id : {50, 51, 52, 54, 53, 55, 56, 57, 58, 59, 61, 60, 62, 63}) t::Notify(id);
  // One register of the image holds both low parts. A word of 0x75 gives 5 for the greater-than
  // counter and 7 for the less-than counter.
  const uint32_t r31 = k->GetShadowRegister(krn::kRegQual1 + 3);
  t::Set(kQual1GtLow, krn::Field(r31, 0, 4));
  t::Set(kQual1LtLow, krn::Field(r31, 4, 4));
  t::Set(kQual1GtHigh, k->GetShadowRegister(krn::kRegQual1 + 2));
  t::Set(kQual1LtHigh, k->GetShadowRegister(krn::kRegQual1 + 1));
  for (int32_t id = kQual1GtHigh; id <= kQual2Delay; ++id) t::Notify(id);
}

// Restores the stored values only: no chip is written and no control is notified. Before the items
// are made the defaults are still zero.
void ResetTrigDebugValues() {
  trig_debug_items::Storage& s = trig_debug_items::S();
  for (int32_t id = 0; id <= trig_debug::kLastItem; ++id) s.current[id] = s.shadow[id] = s.defaults[id];
}
