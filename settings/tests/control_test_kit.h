// Test controls: small groups of real control records installed in the database in place of a
// group's stand-ins, and a recorder of the messages the settings code shows.
#pragma once
#include <cfloat>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/run_control.h"
#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control_db.h"
#include "trigger/model/trig_group.h"
#include "settings/control_groups.h"
#include "settings/neighbours.h"

namespace settings_test {

struct Message {
  int32_t n;
  std::string text;
  bool operator==(const Message& o) const { return n == o.n && text == o.text; }
};

inline std::vector<Message>& Messages() {
  static std::vector<Message> m;
  return m;
}

inline void RecordMessage(int32_t n, const char* text) {
  Messages().push_back({n, text ? text : ""});
}

// The settings neighbours a test database runs with: the messages go to the recorder (and, when
// a test asks, to the user messages as well); the analyzer resets and knob hold timers are
// counted; the digital channels are the model's unless a test says otherwise.
class cTestSettingsNeighbours : public cSettingsNeighbours {
 public:
  void ShowMessage(int32_t n, const char* text) override {
    RecordMessage(n, text);
    if (showUserMessages) ShowUserMessage(n);
  }
  void ResetAnalyzer(int32_t full) override {
    ++analyzerResets;
    fullAnalyzerResets += full;
  }
  void StartKnobHoldTimer() override { ++knobHoldTimers; }
  bool HasDigitalChannels() override {
    return digitalChannels ? *digitalChannels : cSettingsNeighbours::HasDigitalChannels();
  }

  bool showUserMessages = false;
  std::optional<bool> digitalChannels;
  int32_t analyzerResets = 0;
  int32_t fullAnalyzerResets = 0;
  int32_t knobHoldTimers = 0;
};

// Installs a fresh test neighbour set and returns it.
inline cTestSettingsNeighbours& InstallTestSettingsNeighbours() {
  auto fresh = std::make_unique<cTestSettingsNeighbours>();
  cTestSettingsNeighbours& installed = *fresh;
  InstallSettingsNeighbours(std::move(fresh));
  return installed;
}
// The test neighbour set installed now (a fresh one when another set is installed).
inline cTestSettingsNeighbours& TestSettingsNeighbours() {
  if (auto* installed = dynamic_cast<cTestSettingsNeighbours*>(&SettingsNeighbours()))
    return *installed;
  return InstallTestSettingsNeighbours();
}

// Records notifies: (group, id, request flags).
struct NotifyRecord {
  int32_t group, id;
  uint32_t flags;
};
inline std::vector<NotifyRecord>& Notifies() {
  static std::vector<NotifyRecord> n;
  return n;
}
inline void RecordNotify(sControl* c, uint32_t flags) {
  Notifies().push_back({c->group, c->id, flags});
}
inline int CountNotifies(int32_t group, int32_t id) {
  int n = 0;
  for (const auto& r : Notifies())
    if (r.group == group && r.id == id) ++n;
  return n;
}

// Owns the records of test controls and installs them as groups.
class Kit {
 public:
  sControl* Double(int32_t group, int32_t id, double min, double max, double res, double value,
                   uint32_t flags = 0, const char* name = nullptr) {
    auto& cell = doubles_.emplace_back(Cell<double>{value, value, value});
    auto& lim = limitsD_.emplace_back(sLimitsDouble{min, max, res, res, res});
    sContinuousValue v{kSubtypeDouble, 0, 15, 0, nullptr, &lim, nullptr, &cell.current,
                       &cell.def, &cell.shadow, nullptr, nullptr};
    return Add(group, id, kControlContinuous, flags, name, v);
  }
  sControl* Float(int32_t group, int32_t id, float min, float max, float res, float value) {
    auto& cell = floats_.emplace_back(Cell<float>{value, value, value});
    auto& lim = limitsF_.emplace_back(sLimitsFloat{min, max, res, res, res});
    sContinuousValue v{kSubtypeFloat, 0, 6, 0, nullptr, &lim, nullptr, &cell.current, &cell.def,
                       &cell.shadow, nullptr, nullptr};
    return Add(group, id, kControlContinuous, 0, nullptr, v);
  }
  sControl* Int(int32_t group, int32_t id, int32_t min, int32_t max, int32_t step, int32_t value,
                uint32_t flags = 0, int32_t stepMode = 0) {
    auto& cell = ints_.emplace_back(Cell<int32_t>{value, value, value});
    auto& lim = limitsI_.emplace_back(sLimitsInt{min, max, step, step});
    sContinuousValue v{kSubtypeInt, stepMode, 6, 0, nullptr, &lim, nullptr, &cell.current,
                       &cell.def, &cell.shadow, nullptr, nullptr};
    return Add(group, id, kControlContinuous, flags, nullptr, v);
  }
  sControl* OneOfN(int32_t group, int32_t id, std::vector<int32_t> values, int32_t value,
                   int32_t def, uint32_t flags = 0, const char* name = nullptr,
                   std::vector<const char*> names = {}) {
    auto& cell = ints_.emplace_back(Cell<int32_t>{value, value, def});
    auto& e = entries_.emplace_back();
    for (size_t i = 0; i < values.size(); ++i) {
      const char* const* n = nullptr;
      if (i < names.size()) n = &nameCells_.emplace_back(names[i]);
      e.push_back(sOneOfNEntry{values[i], 0, 0, n, nullptr});
    }
    sOneOfNValue v{static_cast<int32_t>(values.size()), 0, 0, &cell.current, &cell.def, e.data(),
                   nullptr, nullptr, &cell.shadow};
    return Add(group, id, kControlOneOfN, flags, name, v);
  }
  sControl* Text(int32_t group, int32_t id, int32_t maxLength, uint32_t charSet,
                 const char* name = nullptr) {
    auto& buf = texts_.emplace_back(static_cast<size_t>(maxLength) * 2, '\0');
    sTextValue v{maxLength, charSet, buf.data(), "DEF", buf.data() + maxLength};
    return Add(group, id, kControlText, 0, name, v);
  }
  sControl* Momentary(int32_t group, int32_t id, ControlNotifyFn notify = RecordNotify) {
    sControl c{kControlMomentary, 0, group, id, nullptr, nullptr, notify, nullptr, 0, nullptr};
    return AddControl(c);
  }

  Kit() = default;
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;
  // The groups it installed get back the descriptors they had, rebuilt: the database never keeps
  // a descriptor or a control of a kit that is gone.
  ~Kit() {
    for (auto it = replaced_.rbegin(); it != replaced_.rend(); ++it) {
      SetGroupDescriptor(it->first, it->second);
      BuildControlGroup(it->first);
    }
  }

  // Installs every group that has test controls and builds it (all slots refresh, group dirty).
  void Install() {
    for (auto& [group, list] : lists_) {
      list.push_back(nullptr);
      replaced_.emplace_back(group, GetGroupDescriptor(group));
      auto& d = descriptors_.emplace_back();
      d.push_back(GroupList(list.data()));
      d.push_back(GroupEnd());
      SetGroupDescriptor(group, d.data());
      BuildControlGroup(group);
    }
  }

  // Sets a linked list on a control.
  void Link(sControl* c, std::vector<sControl*> linked) {
    auto& l = links_.emplace_back(std::move(linked));
    l.push_back(nullptr);
    c->linked = l.data();
  }

  template <typename T>
  struct Cell {
    T current, shadow, def;
  };

 private:
  template <typename V>
  sControl* Add(int32_t group, int32_t id, int32_t kind, uint32_t flags, const char* name,
                const V& value) {
    sControlValue& v = values_.emplace_back(value);
    const char* const* n = name ? &nameCells_.emplace_back(name) : nullptr;
    sControl c{kind, flags, group, id, n, &v, RecordNotify, nullptr, 0, nullptr};
    return AddControl(c);
  }
  sControl* AddControl(const sControl& c) {
    sControl* p = &controls_.emplace_back(c);
    for (auto& [g, l] : lists_)
      if (g == c.group) {
        l.push_back(p);
        return p;
      }
    lists_.push_back({c.group, {p}});
    return p;
  }

  std::deque<sControl> controls_;
  std::deque<sControlValue> values_;
  std::deque<Cell<double>> doubles_;
  std::deque<Cell<float>> floats_;
  std::deque<Cell<int32_t>> ints_;
  std::deque<sLimitsDouble> limitsD_;
  std::deque<sLimitsFloat> limitsF_;
  std::deque<sLimitsInt> limitsI_;
  std::deque<std::vector<sOneOfNEntry>> entries_;
  std::deque<const char*> nameCells_;
  std::deque<std::vector<char>> texts_;
  std::deque<std::vector<sControl*>> links_;
  std::deque<std::vector<sGroupTag>> descriptors_;
  std::vector<std::pair<int32_t, std::vector<sControl*>>> lists_;
  std::vector<std::pair<int32_t, const sGroupTag*>> replaced_;
};

// What a control's records held when the database was first built in this process: its flags,
// its value and shadow cells, its default cell and its limits. Many tests share one process, so
// every build of the database puts these back first: each test starts from the values a fresh
// instrument has, whatever the tests before it changed.
class ControlValueSnapshot {
 public:
  // Records every control the groups' descriptors list now and that it has not seen before (a
  // control first listed after a change of model is recorded as that model builds it).
  void RecordNew() {
    ForEachListedControl([this](sControl* c) { Record(c); });
  }
  // Records every control that the groups' own static lists hold, as the process has them before
  // any test ran: a program started and closed by an earlier test leaves its values in these
  // controls, and a first build after it would take them for the fresh instrument's.
  void RecordProcessStart() {
    for (int32_t g = 0; g < kControlGroupCount; ++g)
      for (const sGroupTag* t = StaticGroupDescriptor(g); t && t->tag != kGroupTagEnd; ++t)
        if (t->tag == kGroupTagList)
          for (sControl* const* l = t->list; l && *l; ++l) Record(*l);
  }
  // Puts the recorded bytes back into every control that the descriptors still list with the
  // same records (a record built at run time since is left to its owner).
  void Restore() {
    ForEachListedControl([this](sControl* c) {
      for (const Entry& e : entries_)
        if (e.control == c) Put(e);
    });
  }

 private:
  struct Cell {
    void* at = nullptr;
    std::vector<char> bytes;
  };
  struct Entry {
    sControl* control;
    sControlValue* value;
    uint32_t flags;
    std::vector<Cell> cells;
  };

  template <typename Fn>
  static void ForEachListedControl(Fn fn) {
    for (int32_t g = 0; g < kControlGroupCount; ++g)
      for (const sGroupTag* t = GetGroupDescriptor(g); t && t->tag != kGroupTagEnd; ++t)
        if (t->tag == kGroupTagList)
          for (sControl* const* l = t->list; l && *l; ++l) fn(*l);
  }
  static Cell Keep(const void* at, size_t size) {
    Cell cell;
    if (!at || size == 0) return cell;
    cell.at = const_cast<void*>(at);
    const char* p = static_cast<const char*>(at);
    cell.bytes.assign(p, p + size);
    return cell;
  }
  static size_t LimitsSize(int32_t subtype) {
    switch (subtype) {
      case kSubtypeDouble: return sizeof(sLimitsDouble);
      case kSubtypeFloat: return sizeof(sLimitsFloat);
      case kSubtypeUInt: return sizeof(sLimitsUInt);
      default: return sizeof(sLimitsInt);
    }
  }
  // A choice's allowed values may be one of the process's channel sets (the trigger source's are
  // the trigger-capable sources): the state keeper puts those back, and the values of the first
  // build would bring back the sets of the model selected then (a mixed-signal model's digital
  // channels as trigger sources under a model without them).
  static bool ChannelSetOfTheProcess(const sSignalSet* set) {
    for (const sSignalSet* s : {&g_TriggerCapableSources, &g_DisplayableSources, &g_ActiveInputs,
                                &g_PresentInputs, &g_DisplayedChannels})
      if (set == s) return true;
    return false;
  }
  // The cells of a control's value record, in a fixed order.
  static std::vector<Cell> CellsOf(const sControl* c) {
    std::vector<Cell> cells;
    if (!c->value) return cells;
    const sControlValue& v = *c->value;
    switch (c->kind) {
      case kControlContinuous: {
        const size_t n = v.continuous.subtype == kSubtypeDouble ? sizeof(double) : sizeof(float);
        cells.push_back(Keep(v.continuous.current, n));
        cells.push_back(Keep(v.continuous.shadow, n));
        cells.push_back(Keep(v.continuous.defaultValue, n));
        cells.push_back(Keep(v.continuous.limits, LimitsSize(v.continuous.subtype)));
        break;
      }
      case kControlOneOfN:
        cells.push_back(Keep(v.oneofn.current, sizeof(int32_t)));
        cells.push_back(Keep(v.oneofn.shadow, sizeof(int32_t)));
        cells.push_back(Keep(v.oneofn.defaultValue, sizeof(int32_t)));
        cells.push_back(Keep(ChannelSetOfTheProcess(v.oneofn.allowed) ? nullptr : v.oneofn.allowed,
                             sizeof(sSignalSet)));
        break;
      case kControlText: {
        const size_t n = v.text.maxLength > 0 ? static_cast<size_t>(v.text.maxLength) : 0;
        cells.push_back(Keep(v.text.buffer, n));
        cells.push_back(Keep(v.text.shadow, n));
        break;
      }
      default: break;
    }
    return cells;
  }
  void Record(sControl* c) {
    for (const Entry& e : entries_)
      if (e.control == c) return;
    entries_.push_back(Entry{c, c->value, c->flags, CellsOf(c)});
  }
  static void Put(const Entry& e) {
    if (e.control->value != e.value) return;
    std::vector<Cell> now = CellsOf(e.control);
    if (now.size() != e.cells.size()) return;
    for (size_t i = 0; i < now.size(); ++i)
      if (now[i].at != e.cells[i].at || now[i].bytes.size() != e.cells[i].bytes.size()) return;
    e.control->flags = e.flags;
    // Only what changed is written: limits and defaults that never change may be read-only.
    for (size_t i = 0; i < now.size(); ++i)
      if (e.cells[i].at && now[i].bytes != e.cells[i].bytes)
        std::memcpy(e.cells[i].at, e.cells[i].bytes.data(), e.cells[i].bytes.size());
  }

  std::vector<Entry> entries_;
};

// A settings block's current and pending bytes as a test found them, put back when the keeper
// goes. The first values above miss what a control shows through an index (a threshold entry of
// another source, another function): its cells are then elsewhere in the block.
class SettingsBlockKeeper {
 public:
  explicit SettingsBlockKeeper(const sSettingsBlock& block)
      : block_(block), current_(Copy(block.current, block.size)), shadow_(Copy(block.shadow, block.size)) {}
  ~SettingsBlockKeeper() {
    if (block_.current) std::memcpy(block_.current, current_.data(), current_.size());
    if (block_.shadow) std::memcpy(block_.shadow, shadow_.data(), shadow_.size());
  }
  SettingsBlockKeeper(const SettingsBlockKeeper&) = delete;
  SettingsBlockKeeper& operator=(const SettingsBlockKeeper&) = delete;

 private:
  static std::vector<uint8_t> Copy(const uint8_t* bytes, size_t size) {
    return bytes ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>();
  }
  sSettingsBlock block_;
  std::vector<uint8_t> current_, shadow_;
};

inline ControlValueSnapshot& FirstControlValues() {
  static ControlValueSnapshot snapshot;
  return snapshot;
}

// Builds the whole database as the start-up does (the run controls hand in their group first),
// with the message recorder installed. Every control the static descriptors list gets back the
// values it had at the first build in this process.
inline void StartDatabase() {
  g_InstrumentInfo.SelectModel();  // the start-up selects the model before the controls exist
  InstallTestSettingsNeighbours();
  SetRunActionsGroupDescriptor(g_RunActionsDescriptor);
  InstallTriggerGroup();  // the trigger group's owner hands its controls in, as at start-up
  Messages().clear();
  Notifies().clear();
  InitControlDescriptors();
  // The channels hand in the lists of the model selected now (a two-channel model's fourth group
  // is the external trigger input), as they do at start-up.
  for (int32_t n = 0; n < kChannelCount; ++n)
    SetGroupDescriptor(ChannelGroup(n), ChannelGroupDescriptor(n));
  FirstControlValues().Restore();
  FirstControlValues().RecordNew();
  BuildAllControlGroups();
}

inline double D(sControl* c) { return *static_cast<double*>(c->value->continuous.current); }
inline double ShadowD(sControl* c) { return *static_cast<double*>(c->value->continuous.shadow); }
inline int32_t I(sControl* c) { return *static_cast<int32_t*>(c->value->continuous.current); }
inline int32_t V(sControl* c) { return *c->value->oneofn.current; }

inline uint16_t SetD(sControl* c, double x, uint16_t flags = 0) {
  sControlRequest r{};
  r.value.d = x;
  r.flags = flags;
  return SetControl(c, &r);
}
inline uint16_t SetI(sControl* c, int32_t x, uint16_t flags = 0) {
  sControlRequest r{};
  r.value.i = x;
  r.flags = flags;
  return SetControl(c, &r);
}
inline uint16_t SetT(sControl* c, const char* t, uint16_t flags = 0) {
  sControlRequest r{};
  r.value.text = t;
  r.flags = flags;
  return SetControl(c, &r);
}

inline float F(sControl* c) { return *static_cast<float*>(c->value->continuous.current); }
inline uint16_t SetF(sControl* c, float x, uint16_t flags = 0) {
  sControlRequest r{};
  r.value.f = x;
  r.flags = flags;
  return SetControl(c, &r);
}
// True when numbered message n has been shown since the messages were last cleared.
inline bool Shown(int32_t n) {
  for (const auto& m : Messages())
    if (m.n == n) return true;
  return false;
}

}  // namespace settings_test
