/*
 * Builds the controls of group 40 and turns their values into requests to one peek/poke tool. All
 * state sits in one function-local static: the value cells the controls point at, the control list
 * and the tool. Changing an offset or the width re-reads the host value, and Execute gathers the
 * cells of the chosen space into a request. Either way a successful result returns to the data
 * field through ShowData.
 */
#include "settings/peek_poke_controls.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "acquisition/peek_poke.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_store.h"
#include "settings/control_values.h"

namespace {

constexpr int32_t kServiceGroup = 40;
constexpr int32_t kOffsetDigits = 10;
constexpr int32_t kDataTextBytes = 9;  // eight hex digits and the terminator
constexpr int32_t kHardwareDigits = 8;

// The controls are given pointers to these three cells, so a set must stay at one address as long
// as its control is in use.
template <typename T>
struct PeekPokeCells {
  T current, shadow, defaults;
  explicit PeekPokeCells(T v) : current(v), shadow(v), defaults(v) {}
};

struct PeekPokeTextCells {
  char current[kDataTextBytes] = "00";
  char shadow[kDataTextBytes] = "00";
  char defaults[kDataTextBytes] = "00";
};

struct PeekPokeControlsStorage : sControlStore {
  PeekPokeControlsStorage() : sControlStore(kServiceGroup) {}
  // A deque keeps the addresses of earlier elements when it grows, which matters because each
  // numeric control holds a pointer to its limits.
  std::deque<sLimitsUInt> limits;
  PeekPokeCells<int32_t> hostOperation{0}, hardwareOperation{0}, width{0}, space{0};
  PeekPokeCells<uint32_t> hostOffset{0}, hardwareOffset{0}, count{0};
  PeekPokeTextCells hostData, hardwareData;
  std::vector<sControl*> terminated;
  cPeekPoke tool;
};

PeekPokeControlsStorage& PeekPokeControlsS() {
  static PeekPokeControlsStorage s;
  return s;
}

bool InHardwareSpace() { return PeekPokeControlsS().space.current > 0; }

// Zero-pads to the given digits and cuts what lies above them: 0x1234 with 2 digits shows 34. The
// mask is computed in 64 bits because 8 digits need a shift by 32. The data controls have no
// notify function, so this write starts no further access.
void ShowData(int32_t id, uint32_t value, int32_t digits) {
  // The field shows what the access width reaches, no more.
  const uint64_t mask = (uint64_t{1} << (4 * digits)) - 1;
  char text[kDataTextBytes + 8];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<uint32_t>(value & mask));
  SetControlPointerById(kServiceGroup, id, text, kReqForce | kReqRefresh);
}

// The data field as a hex number of at most eight digits; false for anything else.
bool ParseData(const char* text, uint32_t* value) {
  if (!text) return false;
  std::string digits(text);
  while (!digits.empty() && digits.back() == ' ') digits.pop_back();
  size_t start = 0;
  while (start < digits.size() && digits[start] == ' ') ++start;
  digits = digits.substr(start);
  // The prefix goes only when something follows it: 0x1F parses as 31, while a bare 0x stays and
  // fails the digit check on its x.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    digits = digits.substr(2);
  // At most eight digits keeps the value within 32 bits.
  if (digits.empty() || digits.size() > static_cast<size_t>(kHardwareDigits)) return false;
  // Each character is checked first because strtoul would accept a sign or stop silently at the
  // first bad character.
  for (char c : digits)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  *value = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
  return true;
}

// The open dialogs show the fields of the chosen space again.
void RefreshFields() { MarkControlsRefresh(PeekPokeControls()); }

// Serves both offset controls; PeekHostValue returns at once in hardware space, so there an offset
// change reads nothing.
void OnOffset(sControl*, uint32_t) { PeekHostValue(); }
void OnWidth(sControl*, uint32_t) {
  PeekHostValue();
  RefreshFields();
}
void OnSpace(sControl*, uint32_t) { RefreshFields(); }
void OnExecute(sControl*, uint32_t) { ExecutePeekPoke(); }

void AddOneOfN(int32_t id, const char* name, const std::vector<std::string>& choices,
               PeekPokeCells<int32_t>& cells, ControlNotifyFn notify) {
  PeekPokeControlsS().AddChoices(id, name, choices, &cells.current, &cells.defaults,
                                 &cells.shadow, notify);
}

void AddUInt(int32_t id, const char* name, uint32_t max, PeekPokeCells<uint32_t>& cells,
             ControlNotifyFn notify) {
  PeekPokeControlsStorage& s = PeekPokeControlsS();
  sLimitsUInt* limits = &s.limits.emplace_back(sLimitsUInt{0, max, 1, 1});
  sContinuousValue v{kSubtypeUInt, 0, kOffsetDigits, 0, nullptr, limits, nullptr,
                     &cells.current, &cells.defaults, &cells.shadow, nullptr, nullptr};
  s.Add(id, kControlContinuous, 0, name, &s.values.emplace_back(v), notify);
}

void AddData(int32_t id, const char* name, PeekPokeTextCells& cells) {
  PeekPokeControlsStorage& s = PeekPokeControlsS();
  sTextValue v{kDataTextBytes, 0, cells.current, cells.defaults, cells.shadow};
  s.Add(id, kControlText, 0, name, &s.values.emplace_back(v), nullptr);
}

}  // namespace

sControl* const* PeekPokeControls() {
  PeekPokeControlsStorage& s = PeekPokeControlsS();
  if (s.terminated.empty()) {
    const auto host = static_cast<uint32_t>(cPeekPoke::kHostBufferBytes);
    // The index of a choice goes into the request unchanged as its operation, so the order of
    // these strings must match the request's operation values.
    AddOneOfN(kHostOperationControl, "Host Operation", {"Peek", "Poke", "Block Poke"},
              s.hostOperation, nullptr);
    AddOneOfN(kHardwareOperationControl, "HW Operation", {"Peek", "Poke", "Block Poke"},
              s.hardwareOperation, nullptr);
    AddUInt(kHostOffsetControl, "Host Address", host - 1, s.hostOffset, OnOffset);
    AddUInt(kHardwareOffsetControl, "HW Address", UINT32_MAX, s.hardwareOffset, OnOffset);
    AddData(kHostDataControl, "Host Data", s.hostData);
    AddData(kHardwareDataControl, "HW Data", s.hardwareData);
    AddOneOfN(kAccessWidthControl, "Access Width", {"Byte", "Word", "Long"}, s.width, OnWidth);
    std::vector<std::string> spaces{"Host"};
    // Choice 0 is the host, so region k of the table becomes choice k + 1, and ExecutePeekPoke
    // subtracts that 1 again. The label shows the region's slot, not k.
    for (const cPeekPoke::sRegion& r : s.tool.Regions())
      spaces.push_back("Mem Map HW " + std::to_string(r.slot));
    AddOneOfN(kMemorySpaceControl, "Memory Space", spaces, s.space, OnSpace);
    s.Add(kExecutePeekPokeControl, kControlMomentary, kCtlSkip, "Execute", nullptr, OnExecute);
    AddUInt(kBlockCountControl, "Block Size", host, s.count, nullptr);
    s.terminated = s.list;
    s.terminated.push_back(nullptr);
  }
  return s.terminated.data();
}

cPeekPoke& PeekPokeTool() { return PeekPokeControlsS().tool; }

int32_t PeekPokeDataDigits() {
  return InHardwareSpace() ? kHardwareDigits
                           : cPeekPoke::DataDigits(PeekPokeControlsS().width.current);
}

void PeekHostValue() {
  PeekPokeControlsStorage& s = PeekPokeControlsS();
  if (InHardwareSpace()) return;
  sPeekPokeRequest r;
  r.width = s.width.current;
  r.offset = s.hostOffset.current;
  if (s.tool.Execute(&r)) ShowData(kHostDataControl, r.data, PeekPokeDataDigits());
}

bool ExecutePeekPoke() {
  PeekPokeControlsStorage& s = PeekPokeControlsS();
  const bool hardware = InHardwareSpace();
  const int32_t dataId = hardware ? kHardwareDataControl : kHostDataControl;
  sPeekPokeRequest r;
  r.space = hardware ? sPeekPokeRequest::kHardware : sPeekPokeRequest::kHost;
  r.operation = hardware ? s.hardwareOperation.current : s.hostOperation.current;
  r.width = hardware ? sPeekPokeRequest::kWord : s.width.current;
  r.offset = hardware ? s.hardwareOffset.current : s.hostOffset.current;
  r.count = s.count.current;
  r.region = hardware ? s.space.current - 1 : 0;
  // Only the poke operations need the data field, so a peek works even when the field holds no hex
  // number.
  if (r.operation != sPeekPokeRequest::kPeek &&
      !ParseData(hardware ? s.hardwareData.current : s.hostData.current, &r.data))
    return false;
  if (!s.tool.Execute(&r)) return false;
  // The field is rewritten after a poke too, so the typed text takes the standard digit count.
  ShowData(dataId, r.data, PeekPokeDataDigits());
  return true;
}
