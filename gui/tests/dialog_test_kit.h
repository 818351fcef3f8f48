// Test records for the dialogs: small groups of real control records installed in the database in
// place of a group's controls, a settings neighbour set that brings every control change to the
// dialog manager as the application's does, and a fresh dialog manager per test.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "gui/dlg_mgr.h"
#include "gui/scope_controls.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "settings/control_db.h"
#include "settings/neighbours.h"

namespace dialog_test {

// A group of test records, installed with Install() in place of the group's own; the group's own
// records come back when the object goes, so no later test meets records that are gone.
class TestGroup {
 public:
  explicit TestGroup(int32_t group) : group_(group) {}
  ~TestGroup() {
    if (!installed_) return;
    SetGroupDescriptor(group_, previous_);
    BuildControlGroup(group_);
  }
  TestGroup(const TestGroup&) = delete;
  TestGroup& operator=(const TestGroup&) = delete;

  // A multiple-choice record with these entry values (named "v<value>" unless named), the first
  // value current. Every value is allowed until the test narrows `AllowedOf`.
  sControl* AddChoice(int32_t id, std::vector<int32_t> values, std::vector<std::string> names = {}) {
    auto& c = choices_.emplace_back(std::make_unique<Choice>());
    for (size_t k = 0; k < values.size(); ++k)
      c->names.push_back(k < names.size() ? names[k] : "v" + std::to_string(values[k]));
    for (const std::string& n : c->names) c->namePtrs.push_back(n.c_str());
    for (size_t k = 0; k < values.size(); ++k)
      c->entries.push_back(sOneOfNEntry{values[k], 0, 0, &c->namePtrs[k], nullptr});
    c->current = c->defaultValue = c->shadow = values.empty() ? 0 : values[0];
    c->allowed = sSignalSet(128, 0);
    for (int32_t v : values) c->allowed.Add(v);
    c->value = std::make_unique<sControlValue>(
        sOneOfNValue{static_cast<int32_t>(values.size()), 0, 0, &c->current, &c->defaultValue,
                     c->entries.data(), &c->allowed, nullptr, &c->shadow});
    c->control = sControl{kControlOneOfN, 0, group_, id, nullptr, c->value.get(),
                          nullptr, nullptr, 0, nullptr};
    list_.push_back(&c->control);
    return &c->control;
  }
  // A momentary record; each press counts.
  sControl* AddMomentary(int32_t id, ControlNotifyFn notify = nullptr) {
    auto& m = momentaries_.emplace_back(std::make_unique<sControl>(
        sControl{kControlMomentary, 0, group_, id, nullptr, nullptr, notify, nullptr, 0, nullptr}));
    list_.push_back(m.get());
    return m.get();
  }
  // An integer continuous record over min..max (step 1), `value` current, `fallback` its
  // default, with its name and value flags; `limits` false leaves it without limits.
  sControl* AddContinuous(int32_t id, int32_t min, int32_t max, int32_t value, int32_t fallback,
                          const char* name = nullptr, uint32_t valueFlags = 0, bool limits = true) {
    auto& c = continuous_.emplace_back(std::make_unique<Continuous>());
    c->limits = sLimitsInt{min, max, 1, 1};
    c->current = value;
    c->fallback = fallback;
    c->name = name ? name : "";
    c->namePtr = c->name.c_str();
    c->value = std::make_unique<sControlValue>(
        sContinuousValue{kSubtypeInt, 0, 6, valueFlags, nullptr, limits ? &c->limits : nullptr,
                         nullptr, &c->current, &c->fallback, nullptr, nullptr, nullptr});
    c->control = sControl{kControlContinuous, 0, group_, id, name ? &c->namePtr : nullptr,
                          c->value.get(), nullptr, nullptr, 0, nullptr};
    list_.push_back(&c->control);
    return &c->control;
  }
  // A continuous record of any number type over min..max, `value` current, `fallback` its
  // default, shown with `digits` digits.
  sControl* AddNumber(int32_t id, int32_t subtype, double min, double max, double value,
                      double fallback, int32_t digits = 3, uint32_t valueFlags = 0,
                      const char* name = nullptr) {
    auto& n = numbers_.emplace_back(std::make_unique<Number>());
    void* limits = nullptr;
    void* current = nullptr;
    const void* def = nullptr;
    switch (subtype) {
      case kSubtypeDouble:
        n->ld = sLimitsDouble{min, max, 1e-15, 1, 1};
        n->d = value, n->dDefault = fallback;
        limits = &n->ld, current = &n->d, def = &n->dDefault;
        break;
      case kSubtypeFloat:
        n->lf = sLimitsFloat{static_cast<float>(min), static_cast<float>(max), 1e-15f, 1, 1};
        n->f = static_cast<float>(value), n->fDefault = static_cast<float>(fallback);
        limits = &n->lf, current = &n->f, def = &n->fDefault;
        break;
      case kSubtypeUInt:
        n->lu = sLimitsUInt{static_cast<uint32_t>(min), static_cast<uint32_t>(max), 1, 1};
        n->u = static_cast<uint32_t>(value), n->uDefault = static_cast<uint32_t>(fallback);
        limits = &n->lu, current = &n->u, def = &n->uDefault;
        break;
      default:
        n->li = sLimitsInt{static_cast<int32_t>(min), static_cast<int32_t>(max), 1, 1};
        n->i = static_cast<int32_t>(value), n->iDefault = static_cast<int32_t>(fallback);
        limits = &n->li, current = &n->i, def = &n->iDefault;
        break;
    }
    n->name = name ? name : "";
    n->namePtr = n->name.c_str();
    n->value = std::make_unique<sControlValue>(sContinuousValue{
        subtype, 0, digits, valueFlags, nullptr, limits, nullptr, current, def, nullptr, nullptr, nullptr});
    n->control = sControl{kControlContinuous, 0, group_, id, name ? &n->namePtr : nullptr,
                          n->value.get(), nullptr, nullptr, 0, nullptr};
    list_.push_back(&n->control);
    return &n->control;
  }
  static int32_t IntOf(const sControl* c) {
    return *static_cast<const int32_t*>(c->value->continuous.current);
  }
  // A text record of `size` bytes.
  sControl* AddText(int32_t id, int32_t size) {
    auto& t = texts_.emplace_back(std::make_unique<Text>());
    t->buffer.assign(static_cast<size_t>(size), '\0');
    t->shadow.assign(static_cast<size_t>(size), '\0');
    t->value = std::make_unique<sControlValue>(
        sTextValue{size, 0, t->buffer.data(), nullptr, t->shadow.data()});
    t->control = sControl{kControlText, 0, group_, id, nullptr, t->value.get(), nullptr, nullptr,
                          0, nullptr};
    list_.push_back(&t->control);
    return &t->control;
  }
  void Install() {
    withEnd_ = list_;
    withEnd_.push_back(nullptr);
    descriptor_[0] = GroupList(withEnd_.data());
    descriptor_[1] = GroupEnd();
    if (!installed_) previous_ = GetGroupDescriptor(group_);
    ASSERT_TRUE(SetGroupDescriptor(group_, descriptor_));
    installed_ = true;
    BuildControlGroup(group_);
  }
  static sSignalSet* AllowedOf(sControl* c) { return c->value->oneofn.allowed; }
  static int32_t ValueOf(const sControl* c) { return *c->value->oneofn.current; }

 private:
  struct Choice {
    std::vector<std::string> names;
    std::vector<const char*> namePtrs;
    std::vector<sOneOfNEntry> entries;
    int32_t current = 0, defaultValue = 0, shadow = 0;
    sSignalSet allowed;
    std::unique_ptr<sControlValue> value;
    sControl control{};
  };
  struct Text {
    std::vector<char> buffer, shadow;
    std::unique_ptr<sControlValue> value;
    sControl control{};
  };
  struct Continuous {
    sLimitsInt limits{};
    int32_t current = 0, fallback = 0;
    std::string name;
    const char* namePtr = nullptr;
    std::unique_ptr<sControlValue> value;
    sControl control{};
  };
  struct Number {
    sLimitsDouble ld{};
    sLimitsFloat lf{};
    sLimitsInt li{};
    sLimitsUInt lu{};
    double d = 0, dDefault = 0;
    float f = 0, fDefault = 0;
    int32_t i = 0, iDefault = 0;
    uint32_t u = 0, uDefault = 0;
    std::string name;
    const char* namePtr = nullptr;
    std::unique_ptr<sControlValue> value;
    sControl control{};
  };
  int32_t group_;
  std::deque<std::unique_ptr<Continuous>> continuous_;
  std::deque<std::unique_ptr<Number>> numbers_;
  std::deque<std::unique_ptr<Choice>> choices_;
  std::deque<std::unique_ptr<sControl>> momentaries_;
  std::deque<std::unique_ptr<Text>> texts_;
  std::vector<sControl*> list_, withEnd_;
  sGroupTag descriptor_[2];
  const sGroupTag* previous_ = nullptr;
  bool installed_ = false;
};

// A caption that takes wheel turns and counts them.
class KnobTitle : public CScopeTitle {
 public:
  bool OnKnob(uint32_t, int32_t delta, int32_t, int32_t) override {
    turned += delta;
    return true;
  }
  int32_t turned = 0;
};

// As the application: every control change reaches the open dialogs.
class cDialogSettingsNeighbours : public cSettingsNeighbours {
 public:
  void ShowMessage(int32_t number, const char*) override { Messages().push_back(number); }
  // The numbered messages shown, in order.
  static std::vector<int32_t>& Messages() {
    static std::vector<int32_t> shown;
    return shown;
  }
  void BroadcastControlChanged(sControl* c) override {
    if (g_pDlgMgr) g_pDlgMgr->BroadcastRecordChanged(c);
  }
};

// A fresh dialog manager with the application's dialogs, and the settings neighbours above.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSettingsNeighbours(std::make_unique<cDialogSettingsNeighbours>());
    delete g_pDlgMgr;
    g_pDlgMgr = nullptr;
    CreateDlgMgr();
  }
  void TearDown() override {
    delete g_pDlgMgr;
    g_pDlgMgr = nullptr;
    ui::testkit::PumpUntilIdle();
    InstallSettingsNeighbours(nullptr);
  }
  static void Pump() { ui::testkit::PumpUntilIdle(); }
};

}  // namespace dialog_test
