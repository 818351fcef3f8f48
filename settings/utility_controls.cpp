/*
 * Builds the control table of the utilities group and keeps the values behind it. Values that
 * belong to the setup live in the caller's settings block as three copies of one record (current,
 * shadow, defaults); the others live in cells owned by a single static group object.
 * UtilityControls builds the table once, on the first usable block, and the controls then point
 * straight into that storage. A change runs through a control's validate, apply and notify
 * functions, and the outcome is passed to the installed neighbours object, which does the real
 * work. The Store functions write the cells directly and bypass those handlers.
 */
#include "settings/utility_controls.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "core/contract.h"
#include "core/mail_text.h"
#include "core/signal_set.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/utility_group.h"

namespace {

cContract<cUtilityGroupNeighbours> g_utilityControlsNeighbours;

constexpr uint32_t kPrintableText = 1;  // the text controls' character set

// The cells of the controls outside the setup block: current, stored and default copies.
struct sWord {
  // The controls hold raw pointers to these three integers, so a cell must not move once a control
  // has been built on it.
  int32_t current = 0, shadow = 0, defaults = 0;
};
// Each buffer has one character more than the text limit. The vectors start zeroed and strncpy
// copies at most `chars` characters, so the last byte stays NUL even when the initial text fills
// the limit. The three buffers have equal size, which lets one maxLength serve them all.
struct sText {
  std::vector<char> current, shadow, defaults;
  explicit sText(size_t chars, const char* initial = "")
      : current(chars + 1), shadow(chars + 1), defaults(chars + 1) {
    std::strncpy(defaults.data(), initial, chars);
    current = shadow = defaults;
  }
};

// The state shared by the builder, the handlers and the Store functions. The containers are deques
// because the controls keep pointers to their elements: emplace_back on a deque leaves existing
// elements in place, while a growing vector would move them and leave those pointers dangling.
struct sUtilityControlsGroup {
  // Null until the table has been built; UtilityControls uses this as its "already built" test and
  // ActionCountLimit as its guard.
  sUtilityRecord* current = nullptr;
  sUtilityRecord* shadow = nullptr;
  std::deque<sWord> words;
  std::deque<sText> texts;
  std::deque<sControlValue> values;
  std::deque<std::vector<sOneOfNEntry>> entries;
  std::deque<sControl> controls;
  // Ends with a null pointer, so the array can be walked without a separate count.
  std::vector<sControl*> list;
  sLimitsInt gpibLimits{0, static_cast<int32_t>(kMaxGpibAddress), 1, 1};
  sLimitsInt readCountLimits{1, static_cast<int32_t>(kMaxProbeReadBytes), 1, 1};
  // The upper limit is not fixed: it is set again from ActionCountLimit whenever the
  // mail-on-trigger setting or the count itself is handled.
  sLimitsInt countLimits{1, kMaxTriggerActions, 1, 1};
  // The controls point to these two sets, so a refresh changes the permitted choices without
  // rebuilding a control. The software and hardware notify controls share the second one.
  sSignalSet mailChoices{2, 0};
  sSignalSet notifyChoices{2, 0};
};

// A function-local static is constructed on first use, so the group does not depend on the
// initialisation order of other globals.
sUtilityControlsGroup& UtilityControlsG() {
  static sUtilityControlsGroup g;
  return g;
}

sControl* UtilityControlsFind(int32_t id) { return FindControl(kGroupUtilities, id); }

// ---- values

sControlValue OneOfN(int32_t count, int32_t* cur, int32_t* sh, const int32_t* def,
                     sSignalSet* allowed = nullptr, ControlValidateFn validate = nullptr) {
  // The entries carry the values 0 to count - 1, so a count of 3 gives 0, 1 and 2. The pointer
  // from data() is taken only after the loop, because push_back may reallocate the vector while it
  // fills.
  auto& e = UtilityControlsG().entries.emplace_back();
  for (int32_t i = 0; i < count; ++i) e.push_back(sOneOfNEntry{i, 0, 0, nullptr, nullptr});
  return sControlValue(sOneOfNValue{count, 0, 0, cur, def, e.data(), allowed, validate, sh});
}

sControlValue UtilityControlsOneOfN(int32_t count, int32_t initial = 0,
                                    sSignalSet* allowed = nullptr) {
  // For a choice kept outside the setup block: the new cell starts with `initial` in its three
  // copies, and the value points to that cell.
  sWord& w = UtilityControlsG().words.emplace_back();
  w.current = w.shadow = w.defaults = initial;
  return OneOfN(count, &w.current, &w.shadow, &w.defaults, allowed);
}

sControlValue Integer(sLimitsInt* limits, int32_t* cur, int32_t* sh, const int32_t* def,
                      ControlValidateFn validate = nullptr) {
  return sControlValue(sContinuousValue{kSubtypeInt, 0, 6, 0, nullptr, limits, validate, cur, def,
                                        sh, nullptr, nullptr});
}

sControlValue UtilityControlsInteger(sLimitsInt* limits, int32_t initial) {
  sWord& w = UtilityControlsG().words.emplace_back();
  w.current = w.shadow = w.defaults = initial;
  return Integer(limits, &w.current, &w.shadow, &w.defaults);
}

sControlValue Text(size_t chars, const char* initial = "") {
  // maxLength counts the terminating NUL: Text(30) gives buffers of 31 bytes and a maxLength of
  // 31, of which 30 are usable characters.
  sText& t = UtilityControlsG().texts.emplace_back(chars, initial);
  return sControlValue(sTextValue{static_cast<int32_t>(chars + 1), kPrintableText, t.current.data(),
                                  t.defaults.data(), t.shadow.data()});
}

sControlValue UtilityControlsNoValue() { return sControlValue(sOneOfNValue{}); }

// ---- handlers

void TellOwner(sControl* c, uint32_t) { UtilityGroupNeighbours().ControlChanged(c->id); }

// The mail texts are header text: a text with a line break or a NUL (or, in an address, an angle
// bracket) is refused whole, never cut, and nothing changes.
uint16_t ApplyMailText(sControl* c, sControlRequest* r) {
  sTextValue& v = c->value->text;
  // maxLength includes the NUL, so the longest text is one shorter.
  const size_t max = static_cast<size_t>(v.maxLength) - 1;
  const char* text = (r->flags & kReqUseStored) ? v.shadow : r->value.text;
  // Scanning one character past the limit makes an overlong text show up as longer than `max`.
  // With a limit of 30, a text of 40 characters is seen as 31 long, not as a valid one of 30. A
  // null pointer becomes an empty text.
  const std::string_view t(text ? text : "", text ? strnlen(text, max + 1) : 0);
  const bool address = c->id == kUtilMailTo || c->id == kUtilMailFrom;
  if (!IsSafeMailHeaderText(t, max) || (address && t.find_first_of("<>") != std::string_view::npos))
    return kResultNotValid;
  // Both copies are written only after the check has passed, so a refused text leaves the old one
  // in place. The shadow is copied from the buffer with its NUL, which keeps the two equal.
  std::memcpy(v.buffer, t.data(), t.size());
  v.buffer[t.size()] = '\0';
  std::memcpy(v.shadow, v.buffer, t.size() + 1);
  return kResultChanged;
}

// Applying a probe-bus command text runs the command.
uint16_t ApplyProbeCommand(sControl* c, sControlRequest* r) {
  // The text is stored first; any result other than "changed" is returned at once and no command
  // runs.
  const uint16_t stored = StoreTextValue(c, r);
  if (stored != kResultChanged) return stored;
  // The command works on a copy that it can rewrite. For the read control the rewritten text goes
  // back into the same control through StoreUtilityText, which does not call the apply function,
  // so the read is not started a second time.
  std::string text = GetTextBuffer(c);
  UtilityGroupNeighbours().RunProbeCommand(c->id, &text);
  if (c->id == kUtilProbeRead) StoreUtilityText(c->id, text);
  return stored;
}

// Switching e-mail on trigger on needs a complete set-up and a server that answers; otherwise the
// setting stays off.
void ValidateMailOnTrigger(sControl* c, sControlRequest* r) {
  // The choices are rebuilt first, so the test below sees the mail setup as it is now. While the
  // setup is incomplete, 1 is not among the choices and the server is not asked.
  RefreshUtilityChoices();
  sOneOfNValue& v = c->value->oneofn;
  const int32_t wanted = (r->flags & kReqUseStored) ? *v.shadow : r->value.i;
  if (wanted != 1 || !UtilityControlsG().mailChoices.Contains(1)) return;
  if (UtilityGroupNeighbours().CheckMailServer()) return;
  // The wanted value can come from the request or from the shadow, depending on kReqUseStored, so
  // both are set to 0.
  r->value.i = 0;
  *v.shadow = 0;
}

// Mail on trigger has a limit of its own. Before the table is built there is no record to read,
// and the general limit applies.
int32_t ActionCountLimit() {
  return UtilityControlsG().current && UtilityControlsG().current->mailOnTrigger
             ? kMaxTriggerMails
             : kMaxTriggerActions;
}

// Runs as the count's validate function, so that the limit follows the current mail setting.
void ValidateActionCount(sControl*, sControlRequest*) {
  UtilityControlsG().countLimits.max = ActionCountLimit();
}

// The order matters: the new limit comes first, then a count above it is pulled down to it, and
// only then is the owner told, so it finds a count that already fits.
void MailOnTriggerChanged(sControl* c, uint32_t flags) {
  UtilityControlsG().countLimits.max = ActionCountLimit();
  if (UtilityControlsG().current->actionCount > UtilityControlsG().countLimits.max)
    StoreUtilityValue(kUtilActionCount, UtilityControlsG().countLimits.max);
  TellOwner(c, flags);
}

// Switches off both trigger actions with the control database's setter, not with
// StoreUtilityValue, which would bypass the handlers.
void TriggerActionsOff(sControl*, uint32_t) {
  SetControlIntById(kGroupUtilities, kUtilMailOnTrigger, 0);
  SetControlIntById(kGroupUtilities, kUtilQuickAction, 0);
}

// ---- group handlers

void UtilityControlsAfterInit(int32_t) { RefreshUtilityChoices(); }

// Writes fixed start values straight into the cells, which wipes the mail addresses, server and
// subject, the notify choices and the GPIB address. The owner gets one Reapply call instead of a
// notice per control. Mail on trigger is cleared before the limit is computed, so the limit
// returns to the general one, and the choices are refreshed last because they depend on the setup
// just cleared.
void UtilityControlsReapply(int32_t group, int32_t force) {
  StoreUtilityValue(kUtilMailOnTrigger, 0);
  StoreUtilityValue(kUtilQuickAction, 0);
  for (int32_t id : {kUtilMailTo, kUtilMailFrom, kUtilMailServer}) StoreUtilityText(id, "");
  StoreUtilityText(kUtilMailSubject, kDefaultEmailSubject);
  StoreUtilityValue(kUtilSoftwareNotify, 0);
  StoreUtilityValue(kUtilHardwareNotify, 0);
  StoreUtilityValue(kUtilGpibAddress, static_cast<int32_t>(kDefaultGpibAddress));
  UtilityControlsG().countLimits.max = ActionCountLimit();
  UtilityGroupNeighbours().Reapply();
  RefreshUtilityChoices();
  MarkGroupChanged(group, 0, force);
}

// The group defaults and the owner's own reset come first; the reapply then puts the start values
// on top and marks the group as changed with force set.
void UtilityControlsReset(int32_t group) {
  ResetGroupDefaults(group, 0);
  UtilityGroupNeighbours().ResetDefault();
  UtilityControlsReapply(group, 1);
}

// ---- building

void UtilityControlsBuild(sSettingsBlock block) {
  // The three areas of the block are used as records in place, so the block must stay valid as
  // long as the controls are used. Their previous content is overwritten with one common default
  // record.
  sUtilityControlsGroup& g = UtilityControlsG();
  g.current = reinterpret_cast<sUtilityRecord*>(block.current);
  g.shadow = reinterpret_cast<sUtilityRecord*>(block.shadow);
  auto* defaults = reinterpret_cast<sUtilityRecord*>(block.defaults);
  sUtilityRecord d{};
  d.debugOutput = kDebugToBoth;
  d.actionCount = 1;
  // The record was zeroed above, so a name that fills the limit is still followed by a NUL.
  std::strncpy(d.debugFile, kDefaultDebugFileName, kMaxDebugFileChars);
  *defaults = d;
  *g.current = d;
  *g.shadow = d;
  sUtilityRecord& c = *g.current;
  sUtilityRecord& s = *g.shadow;

  // One row of the table below; rows are copied into the group's deques, so the table itself can
  // go when the function returns.
  struct sSpec {
    int32_t kind, id;
    uint32_t flags;
    sControlValue value;
    ControlNotifyFn notify;
    ControlApplyFn apply;
  };
  // Unlike the values made by Text, this one points into the settings block, so the debug file
  // name belongs to the setup.
  const sControlValue debugFile(sTextValue{static_cast<int32_t>(kMaxDebugFileChars + 1),
                                           kPrintableText, c.debugFile, defaults->debugFile,
                                           s.debugFile});
  // clang-format off
  const sSpec specs[] = {
      {kControlContinuous, kUtilGpibAddress, kCtlSkip,
       UtilityControlsInteger(&g.gpibLimits, static_cast<int32_t>(kDefaultGpibAddress)), TellOwner, nullptr},
      {kControlMomentary, kUtilNoAction, kCtlSkip, UtilityControlsNoValue(), nullptr, nullptr},
      {kControlMomentary, 9, kCtlSkip, UtilityControlsNoValue(), nullptr, nullptr},
      {kControlOneOfN, kUtilDebugLog, 0,
       OneOfN(2, &c.debugLog, &s.debugLog, &defaults->debugLog), TellOwner, nullptr},
      {kControlOneOfN, kUtilDebugOutput, 0,
       OneOfN(3, &c.debugOutput, &s.debugOutput, &defaults->debugOutput), nullptr, nullptr},
      {kControlOneOfN, kUtilDebugFileMode, 0,
       OneOfN(2, &c.debugFileMode, &s.debugFileMode, &defaults->debugFileMode), nullptr, nullptr},
      {kControlText, kUtilDebugFile, 0, debugFile, nullptr, nullptr},
      {kControlMomentary, kUtilMainWindowCommand, kCtlSkip, UtilityControlsNoValue(), TellOwner, nullptr},
      {kControlText, kUtilProbeWrite, kCtlSkip, Text(kMaxProbeCommandChars), nullptr, ApplyProbeCommand},
      {kControlText, kUtilProbeRead, kCtlSkip, Text(kMaxProbeCommandChars), nullptr, ApplyProbeCommand},
      {kControlContinuous, kUtilProbeReadCount, kCtlSkip, UtilityControlsInteger(&g.readCountLimits, 1), nullptr, nullptr},
      {kControlOneOfN, kUtilProbeChannel, kCtlSkip, UtilityControlsOneOfN(4), nullptr, nullptr},
      {kControlOneOfN, kUtilProbeFormat, kCtlSkip, UtilityControlsOneOfN(4), nullptr, nullptr},
      {kControlOneOfN, kUtilMailOnTrigger, kCtlPreValidate,
       OneOfN(2, &c.mailOnTrigger, &s.mailOnTrigger, &defaults->mailOnTrigger, &g.mailChoices,
              ValidateMailOnTrigger),
       MailOnTriggerChanged, nullptr},
      {kControlOneOfN, kUtilQuickAction, 0,
       OneOfN(2, &c.quickAction, &s.quickAction, &defaults->quickAction), TellOwner, nullptr},
      {kControlText, kUtilMailTo, kCtlSkip, Text(kMaxMailAddressChars), TellOwner, ApplyMailText},
      {kControlContinuous, kUtilActionCount, kCtlPreValidate,
       Integer(&g.countLimits, &c.actionCount, &s.actionCount, &defaults->actionCount,
               ValidateActionCount),
       nullptr, nullptr},
      {kControlText, kUtilMailServer, kCtlSkip, Text(kMaxServerChars), TellOwner, ApplyMailText},
      {kControlText, kUtilMailFrom, kCtlSkip, Text(kMaxMailAddressChars), TellOwner, ApplyMailText},
      {kControlMomentary, kUtilTriggerActionsOff, kCtlSkip, UtilityControlsNoValue(), TriggerActionsOff, nullptr},
      {kControlOneOfN, kUtilSoftwareNotify, kCtlSkip, UtilityControlsOneOfN(2, 0, &g.notifyChoices), TellOwner, nullptr},
      {kControlOneOfN, kUtilHardwareNotify, kCtlSkip, UtilityControlsOneOfN(2, 0, &g.notifyChoices), TellOwner, nullptr},
      {kControlMomentary, kUtilCheckSoftware, kCtlSkip, UtilityControlsNoValue(), TellOwner, nullptr},
      {kControlMomentary, kUtilCheckHardware, kCtlSkip, UtilityControlsNoValue(), TellOwner, nullptr},
      {kControlMomentary, kUtilReleaseNotes, kCtlSkip, UtilityControlsNoValue(), TellOwner, nullptr},
      {kControlMomentary, kUtilUpgradePage, kCtlSkip, UtilityControlsNoValue(), TellOwner, nullptr},
      {kControlMomentary, kUtilDataSheets, kCtlSkip, UtilityControlsNoValue(), TellOwner, nullptr},
      {kControlText, kUtilMailSubject, kCtlSkip, Text(kMaxMailSubjectChars, kDefaultEmailSubject),
       TellOwner, ApplyMailText},
      {kControlText, kUtilSpareText, kCtlSkip, Text(30), nullptr, nullptr},
      {kControlOneOfN, kUtilAttachSetup, 0,
       OneOfN(2, &c.attachSetup, &s.attachSetup, &defaults->attachSetup), nullptr, nullptr},
  };
  // clang-format on
  for (const sSpec& sp : specs) {
    // Momentary controls only trigger something and get no value, which is why the Store functions
    // test for a null value.
    sControlValue* value =
        sp.kind == kControlMomentary ? nullptr : &g.values.emplace_back(sp.value);
    g.list.push_back(
        &g.controls.emplace_back(sControl{sp.kind, sp.flags, kGroupUtilities, sp.id, nullptr, value,
                                          sp.notify, sp.apply, 0, nullptr}));
  }
  g.list.push_back(nullptr);
}

}  // namespace

cUtilityGroupNeighbours& UtilityGroupNeighbours() { return g_utilityControlsNeighbours.Get(); }
void InstallUtilityGroupNeighbours(std::unique_ptr<cUtilityGroupNeighbours> impl) {
  g_utilityControlsNeighbours.Install(std::move(impl));
}

// The first call with a large enough block builds the table; later calls ignore their argument and
// return the same list. A missing or too small block gives null and leaves nothing built, so a
// later call can still succeed.
sControl* const* UtilityControls(sSettingsBlock block) {
  sUtilityControlsGroup& g = UtilityControlsG();
  if (g.current == nullptr) {
    if (block.current == nullptr || block.size < sizeof(sUtilityRecord)) return nullptr;
    UtilityControlsBuild(block);
  }
  return g.list.data();
}

sGroupHandlers UtilityGroupHandlers() {
  return {UtilityControlsAfterInit, UtilityControlsReapply, UtilityControlsReset};
}

// Returns a copy, and an empty string when the id does not name a text control.
std::string UtilityText(int32_t id) {
  sControl* c = UtilityControlsFind(id);
  const char* text = IsText(c) ? GetTextBuffer(c) : nullptr;
  return text ? text : "";
}

int32_t UtilityValue(int32_t id) { return GetControlInt(kGroupUtilities, id); }

// Sets current and shadow together, so a later apply of the stored value does not bring back an
// old one. Neither limits nor permitted choices are checked and no handler runs: the caller must
// pass a valid value and send any notice itself. An unknown id or a control without a value is
// ignored.
void StoreUtilityValue(int32_t id, int32_t value) {
  sControl* c = UtilityControlsFind(id);
  if (!c || !c->value) return;
  if (IsOneOfN(c)) {
    *c->value->oneofn.current = value;
    if (c->value->oneofn.shadow) *c->value->oneofn.shadow = value;
  } else if (IsContinuousInt(c)) {
    *static_cast<int32_t*>(c->value->continuous.current) = value;
    if (c->value->continuous.shadow) *static_cast<int32_t*>(c->value->continuous.shadow) = value;
  }
}

// Cuts an overlong text instead of refusing it: with a maxLength of 31, 40 characters are stored
// as the first 30 and a NUL. The characters are not checked as ApplyMailText does, and no handler
// runs.
void StoreUtilityText(int32_t id, std::string_view text) {
  sControl* c = UtilityControlsFind(id);
  if (!IsText(c) || !c->value || c->value->text.maxLength <= 0) return;
  sTextValue& v = c->value->text;
  const size_t n = std::min(text.size(), static_cast<size_t>(v.maxLength) - 1);
  std::memcpy(v.buffer, text.data(), n);
  v.buffer[n] = '\0';
  if (v.shadow) std::memcpy(v.shadow, v.buffer, n + 1);
}

// Rebuilds both sets from nothing. Off (0) is always permitted; on (1) is added for mail when its
// setup is complete and for the notices when there is a network. The settings themselves are not
// touched, so a value already at 1 stays there even if 1 is no longer offered.
void RefreshUtilityChoices() {
  sUtilityControlsGroup& g = UtilityControlsG();
  g.mailChoices.Clear();
  g.mailChoices.Add(0);
  if (UtilityGroupNeighbours().IsMailSetupComplete()) g.mailChoices.Add(1);
  g.notifyChoices.Clear();
  g.notifyChoices.Add(0);
  if (UtilityGroupNeighbours().HasNetwork()) g.notifyChoices.Add(1);
}
