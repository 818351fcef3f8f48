// Setup images and files, and the setup slots that save and recall them, over the real control
// database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/nvram.h"
#include "acquisition/tests/nvram_test_window.h"
#include "app/run_control.h"
#include "control_test_kit.h"
#include "core/block_checksum.h"
#include "core/credits_menu.h"
#include "core/instrument_info.h"
#include "core/key_bindings.h"
#include "core/user_messages.h"
#include "settings/control_db.h"
#include "settings/display_settings.h"
#include "settings/mask_polygons.h"
#include "settings/settings_bracket.h"
#include "settings/measure_slots_section.h"
#include "settings/setup_file.h"
#include "settings/setup_slots.h"
#include "settings/timebase.h"
#include "settings/utility_controls.h"
#include "settings/tests/setup_slots_fixture.h"
#include "testing/temp_root.h"

using namespace settings_test;

namespace setup_file_test {

bool IsActiveMessage(int32_t n) {
  const std::vector<int32_t> a = ActiveUserMessages();
  return std::find(a.begin(), a.end(), n) != a.end();
}

constexpr const char* kSetup3Host = "drives/c/scope/setups/setup3.set";

// A few controls of different kinds in different sections.
struct Probe {
  int32_t group, id;
};
const Probe kOneOfN[] = {{9, 0}, {10, 16}, {24, 6}, {20, 0}, {21, 0}, {2, 13}};

class SetupFiles : public settings_test::SetupSlotsTest {
 protected:
  void SetUp() override {
    PrepareSetupSlots();
    StartDatabase();
    TestSettingsNeighbours().showUserMessages = true;
    UpdateControls(0, 44);
  }

  // Distinct values in every probe control; `k` picks the set.
  static void Change(int32_t k) {
    for (const Probe& p : kOneOfN) {
      sControl* c = FindControl(p.group, p.id);
      ASSERT_NE(c, nullptr);
      const sOneOfNValue& v = c->value->oneofn;
      ASSERT_EQ(SetI(c, v.entries[k % v.count].value), 0) << p.group << "/" << p.id;
    }
    ASSERT_EQ(SetD(FindControl(4, 5), 1e-3 * (k + 1)), 0);
    ASSERT_EQ(SetI(FindControl(24, 25), 10 + k), 0);
    UpdateControls(0, 44);
  }
  static std::vector<int32_t> Values() {
    std::vector<int32_t> v;
    for (const Probe& p : kOneOfN) v.push_back(V(FindControl(p.group, p.id)));
    v.push_back(static_cast<int32_t>(D(FindControl(4, 5)) * 1e6));
    v.push_back(I(FindControl(24, 25)));
    return v;
  }
  std::string File3() const { return root.ReadFile(kSetup3Host); }
  void Write3(const std::string& bytes) const { root.WriteFile(kSetup3Host, bytes); }
  static void Resum(std::string& file) {
    auto* image = reinterpret_cast<uint8_t*>(file.data() + 1);
    SetBlockChecksum(image, image + 12, kSetupImageSize);
  }
};

uint32_t Word(const std::string& file, size_t imageOffset) {
  uint32_t w;
  std::memcpy(&w, file.data() + 1 + imageOffset, 4);
  return w;
}
void PutWord(std::string& file, size_t imageOffset, uint32_t w) {
  std::memcpy(file.data() + 1 + imageOffset, &w, 4);
}

// ---- The image and the file

TEST_F(SetupFiles, FileHasHeaderSectionsAtOffsetsAndZeroSum) {
  const sSetupSection* sections = GetSetupSections();
  // Mark every live block with its section number so that each shows where it lands (and put the
  // blocks back afterwards: such settings are no control's).
  std::vector<std::vector<uint8_t>> kept;
  for (int32_t s = 0; s < kSetupSectionCount; ++s)
    kept.emplace_back(sections[s].state, sections[s].state + sections[s].size);
  for (int32_t s = 0; s < kSetupSectionCount; ++s)
    if (s != kSetupPolygonSection) std::memset(sections[s].state, 0xA0 + s, sections[s].size);
  SetRunState(1);
  ASSERT_EQ(SaveSetup(3, 0), 1);
  const std::string f = File3();
  ASSERT_EQ(f.size(), 20585u);
  EXPECT_EQ(static_cast<uint8_t>(f[0]), 11);
  EXPECT_EQ(Word(f, 0), 20584u);
  EXPECT_EQ(Word(f, 4), 1u);
  EXPECT_EQ(Word(f, 8), 1u);
  EXPECT_EQ(static_cast<uint8_t>(f[1 + 12]), 1);
  EXPECT_EQ(Word(f, 16), 4u);
  EXPECT_EQ(Word(f, 20), 4u);
  EXPECT_EQ(static_cast<int32_t>(Word(f, 24)), g_InstrumentInfo.GetModelId());
  EXPECT_TRUE(ChecksumIsZero(f.data() + 1, kSetupImageSize));

  const uint16_t offsets[kSetupSectionCount] = {
      100,   168,   260,   788,   1372,  1572,  1772,  1972,  2172,  2324,  2616,  2908,
      3200,  3492,  6088,  8712,  8788,  10000, 10280, 10440, 10456, 10500, 10504, 10540,
      10544, 10548, 11696, 11824, 13656, 15400, 15508, 15612, 16176, 16216, 16240};
  for (int32_t s = 0; s < kSetupSectionCount; ++s) {
    EXPECT_EQ(sections[s].offset, offsets[s]) << s;
    uint16_t size;
    std::memcpy(&size, f.data() + 1 + 28 + 2 * s, 2);
    EXPECT_EQ(size, sections[s].size) << s;
    if (s == kSetupPolygonSection) continue;
    // The slot block takes the engine's measurement slots at every save, the display's blocks
    // the user colours and the active grids.
    if (s == kMeasureSlotsSection || s == kDisplayColourSection || s == kDisplayGridSection) {
      const std::string stored(reinterpret_cast<const char*>(sections[s].state), sections[s].size);
      EXPECT_EQ(f.substr(1 + offsets[s], sections[s].size), stored);
      continue;
    }
    const std::string expect(sections[s].size, static_cast<char>(0xA0 + s));
    EXPECT_EQ(f.substr(1 + offsets[s], sections[s].size), expect) << s;
  }
  EXPECT_EQ(sections[16].size, 1212);
  EXPECT_EQ(sections[34].offset + sections[34].size, 20584);
  for (int32_t s = 0; s < kSetupSectionCount; ++s)
    std::memcpy(sections[s].state, kept[s].data(), kept[s].size());
}

// ---- Save, change, recall

TEST_F(SetupFiles, SaveChangeRecallRestoresValuesAndRunState) {
  Change(1);
  SetRunState(0);
  const std::vector<int32_t> saved = Values();
  ASSERT_EQ(SaveSetup(3, 0), 1);
  Change(2);
  StartRun();
  ASSERT_NE(Values(), saved);
  ASSERT_EQ(GetRunState(), 1);

  // Straight from the slot and through the file.
  ASSERT_EQ(RecallSetup(3, 0, 0), 1);
  EXPECT_EQ(Values(), saved);
  EXPECT_EQ(GetRunState(), 0);

  Change(3);
  StartRun();
  ASSERT_EQ(LoadSetupFile("C:\\scope\\setups\\setup3.set", 1, 1), 0);
  EXPECT_EQ(Values(), saved);
  EXPECT_EQ(GetRunState(), 0);
  EXPECT_TRUE(IsActiveMessage(kMsgSetupRecalled));
}

// Every setting of every control group as the control database holds it: "group/id" and the
// value as text. Momentary controls, skipped ones and the user preferences are not part of a
// setup.
std::map<std::string, std::string> AllSettings() {
  std::map<std::string, std::string> out;
  for (int32_t g = 0; g < 44; ++g) {
    int32_t count = 0;
    const sControlSlot* slots = GetGroupSlots(g, &count);
    for (int32_t i = 0; i < count; ++i) {
      const sControl* c = slots[i].control;
      if (!c || !c->value || (c->flags & (kCtlSkip | kCtlPreference))) continue;
      const std::string key = std::to_string(g) + "/" + std::to_string(c->id);
      char text[64] = "";
      if (c->kind == kControlContinuous && c->value->continuous.current) {
        const sContinuousValue& v = c->value->continuous;
        // Cells of packed records need not be aligned.
        if (v.subtype == kSubtypeDouble) {
          double d;
          std::memcpy(&d, v.current, sizeof d);
          std::snprintf(text, sizeof text, "%.12g", d);
        } else if (v.subtype == kSubtypeFloat) {
          float f;
          std::memcpy(&f, v.current, sizeof f);
          std::snprintf(text, sizeof text, "%.9g", f);
        } else {
          int32_t i;
          std::memcpy(&i, v.current, sizeof i);
          std::snprintf(text, sizeof text, "%d", i);
        }
      } else if (c->kind == kControlOneOfN && c->value->oneofn.current) {
        int32_t i;
        std::memcpy(&i, c->value->oneofn.current, sizeof i);
        std::snprintf(text, sizeof text, "%d", i);
      } else if (c->kind == kControlText && c->value->text.buffer) {
        const sTextValue& v = c->value->text;
        out[key] = std::string(v.buffer, strnlen(v.buffer, static_cast<size_t>(std::max(v.maxLength, 0))));
        continue;
      } else {
        continue;
      }
      out[key] = text;
    }
  }
  return out;
}

// Moves every setting of the database away from its value: a continuous one a few steps, a
// choice to the next one allowed.
void ChangeAllSettings() {
  for (int32_t g = 0; g < 44; ++g) {
    int32_t count = 0;
    const sControlSlot* slots = GetGroupSlots(g, &count);
    for (int32_t i = 0; i < count; ++i) {
      sControl* c = slots[i].control;
      if (!c || !c->value || (c->flags & (kCtlSkip | kCtlPreference))) continue;
      if (c->kind == kControlContinuous) {
        sControlRequest r{};
        r.flags = kReqStep | kReqQuiet;
        r.value.i = 3;
        SetControl(c, &r);
      } else if (c->kind == kControlOneOfN && c->value->oneofn.entries) {
        const sOneOfNValue& v = c->value->oneofn;
        for (int32_t e = 0; e < v.count; ++e) {
          const int32_t value = v.entries[e].value;
          if (value == *v.current || value < 0 || (v.allowed && !v.allowed->Contains(value)))
            continue;
          SetI(c, value, kReqQuiet);
          break;
        }
      }
    }
  }
  UpdateControls(0, 44);
}

// Settings that a recall does not bring back, each for a reason of its own:
// - the display configuration switches (1/1, 1/4, 1/5) are written by the owners of the mask test,
//   the histogram and roll mode, which a recall sets up again; the sweep writes them directly;
// - the sampling rate and the memory depth (2/0, 2/2) are chosen again by their automatic modes;
// - the remote waveform query values (25/28, 25/32) are computed when queried, and the trigger
//   pattern's hex text (3/56) is written from the recalled pattern;
// - the function groups (26-33) keep their block in the math module, which this database does
//   not link: their recall is shown on the live instrument (LiveFunctions);
// - the family service groups (40, 41) are not part of a setup;
// - this database starts without the default setup the instrument recalls at start-up: the
//   holdoff (3/4) lies below its limit and the source choices of the trigger, the store and the
//   jitter and clock measurements (3/121, 25/23, 35/136-138, 35/146) are not built yet, so the
//   recall puts them within their limits instead.
const char* const kNotRecalled[] = {
    "1/1",    "1/4",    "1/5",    "2/0",    "2/2",    "25/28", "25/32", "3/56",
    "40/13",  "40/27",  "40/97",  "40/108", "40/111", "40/127", "40/128", "41/7",
    "41/90",  "41/91",  "41/97",  "3/4",    "3/121",  "25/23",  "35/136", "35/137",
    "35/138", "35/146", "40/22",  "40/23", "40/24",  "40/25",  "40/26",  "40/36",
    // The display's persistence, dim peaks and single plane follow roll mode and the mask test
    // (1/5, 1/1, not recalled); its status-pane flag follows the other displays.
    "24/6",   "24/18",  "24/27",  "24/28",
    // The probe groups' start-up records (attenuation, offset and its units) keep their values
    // outside the setup's blocks until the probe controls take them over.
    "5/25",   "5/26",   "5/27",   "5/28",   "6/25",   "6/26",  "6/27",  "6/28",
    "7/25",   "7/26",   "7/27",   "7/28",   "8/25",   "8/26",  "8/27",  "8/28",
    // The self test's "Show Instructions" stays as the user set it when a setup comes back.
    "39/7",
    // The service peek/poke tool's operations, offsets, data, width, space and block size are
    // not part of a setup.
    "40/2",   "40/3",   "40/4",   "40/5",   "40/6",   "40/7",  "40/8",  "40/9",  "40/21",
    // Nor are the general debug controls' traced source, debug panel line and test function.
    "40/11",  "40/12",  "40/29"};

bool IsRecalledHere(const std::string& key) {
  if (std::find(std::begin(kNotRecalled), std::end(kNotRecalled), key) != std::end(kNotRecalled))
    return false;
  const int32_t group = std::stoi(key);
  return group < kGroupFirstFunction || group >= kGroupFirstFunction + kFunctionCount;
}

// A setup stored with *SAV and recalled with *RCL (a stored setup's file loaded and recalled)
// brings the settings of every group back, the main timebase's scale and position among them:
// every setting of the database is moved away before the recall and compared after it.
TEST_F(SetupFiles, EverySettingOfEveryGroupComesBackWithItsSetup) {
  Change(1);
  ASSERT_EQ(SetF(FindControl(4, kTbScale), 2e-6f), 0);
  ASSERT_EQ(SetD(FindControl(4, kTbPosition), 3e-6), 0);
  UpdateControls(0, 44);
  const std::map<std::string, std::string> saved = AllSettings();
  ASSERT_EQ(SaveSetup(3, 0), 1);

  ChangeAllSettings();
  ASSERT_EQ(SetF(FindControl(4, kTbScale), 5e-9f), 0);  // narrower than the stored delayed window
  ASSERT_EQ(SetD(FindControl(4, kTbPosition), -1e-3), 0);
  UpdateControls(0, 44);
  const std::map<std::string, std::string> changed = AllSettings();
  int32_t moved = 0;
  for (const auto& [key, value] : saved) moved += changed.at(key) != value ? 1 : 0;
  EXPECT_GT(moved, 100) << "the sweep moved settings in every group";
  EXPECT_EQ(saved.at("4/9"), "1.99999999e-06");
  // The mask's inversion and both its levels are moved and compared like every other setting.
  for (const char* key : {"23/72", "23/4", "23/5"}) {
    EXPECT_TRUE(IsRecalledHere(key)) << key;
    EXPECT_NE(changed.at(key), saved.at(key)) << key;
  }
  EXPECT_EQ(saved.at("4/10"), "3e-06");
  EXPECT_NE(changed.at("4/9"), saved.at("4/9"));

  ASSERT_EQ(LoadSetupFile("C:\\scope\\setups\\setup3.set", 1, 1), 0);
  const std::map<std::string, std::string> recalled = AllSettings();
  int32_t compared = 0;
  for (const auto& [key, value] : saved) {
    if (!IsRecalledHere(key)) continue;
    ++compared;
    EXPECT_EQ(recalled.at(key), value) << key << " (changed to " << changed.at(key) << ")";
  }
  EXPECT_GT(compared, 300);
  EXPECT_EQ(recalled.at("4/9"), saved.at("4/9")) << "the main scale";
  EXPECT_EQ(recalled.at("4/10"), saved.at("4/10")) << "the main position";
}

// The utilities group's block travels in a setup; e-mail on trigger and the mail texts do not.
TEST_F(SetupFiles, UtilityBlockComesBackWithTheSetup) {
  auto set = [](int32_t id, int32_t v) { return SetI(FindControl(kGroupUtilities, id), v); };
  auto text = [](int32_t id, const char* t) {
    return SetControlPointerById(kGroupUtilities, id, t, kReqNoMessage);
  };
  ASSERT_EQ(set(kUtilDebugOutput, kDebugToScreen), 0);
  ASSERT_EQ(set(kUtilDebugFileMode, 1), 0);
  ASSERT_EQ(set(kUtilAttachSetup, 1), 0);
  ASSERT_EQ(set(kUtilActionCount, 7), 0);
  ASSERT_EQ(text(kUtilDebugFile, "c:\\scope\\data\\mine.txt"), 0);
  ASSERT_EQ(SaveSetup(3, 0), 1);
  set(kUtilDebugOutput, kDebugToFile);
  set(kUtilDebugFileMode, 0);
  set(kUtilAttachSetup, 0);
  set(kUtilActionCount, 2);
  text(kUtilDebugFile, "other.txt");
  text(kUtilMailServer, "mail.example");
  ASSERT_EQ(RecallSetup(3, 0, 0), 1);
  EXPECT_EQ(UtilityValue(kUtilDebugOutput), kDebugToScreen);
  EXPECT_EQ(UtilityValue(kUtilDebugFileMode), 1);
  EXPECT_EQ(UtilityValue(kUtilAttachSetup), 1);
  EXPECT_EQ(UtilityValue(kUtilActionCount), 7);
  EXPECT_EQ(UtilityText(kUtilDebugFile), "c:\\scope\\data\\mine.txt");
  EXPECT_EQ(UtilityValue(kUtilMailOnTrigger), 0);
  EXPECT_EQ(UtilityText(kUtilMailServer), "") << "the registry's copy, none here";
}

TEST_F(SetupFiles, RunStateSavedWhileRunningComesBackRunning) {
  StartRun();
  ASSERT_EQ(SaveSetup(3, 0), 1);
  StopAcquisitionRun();
  ASSERT_EQ(GetRunState(), 0);
  ASSERT_EQ(LoadSetupFile("C:\\scope\\setups\\setup3.set", 0, 1), 0);
  EXPECT_EQ(GetRunState(), 1);
}

TEST_F(SetupFiles, RunStateSlotsChangeNoSetting) {
  Change(1);
  const std::vector<int32_t> before = Values();
  for (int32_t slot : {10, 13}) {
    SetRunState(0);
    EXPECT_EQ(RecallSetup(slot, 0, 0), 1);
    EXPECT_EQ(Values(), before);
    EXPECT_EQ(GetRunState(), 0);
  }
  EXPECT_EQ(RecallSetup(20, 0, 0), 0);
  EXPECT_EQ(RecallSetup(-1, 0, 0), 0);
  EXPECT_FALSE(IsRecallInProgress());
}

// ---- Refused files

// A damaged file is refused by the reader and changes nothing: no default setup either.
TEST_F(SetupFiles, FlippedByteIsRefusedAndChangesNothing) {
  Change(1);
  ASSERT_EQ(SaveSetup(3, 0), 1);
  std::string f = File3();
  f[1 + 5000] = static_cast<char>(f[1 + 5000] ^ 0x10);
  Write3(f);
  Change(2);
  const std::vector<int32_t> before = Values();
  EXPECT_EQ(LoadSetupFile("C:\\scope\\setups\\setup3.set", 1, 1), kMsgNotSetupFile);
  EXPECT_FALSE(IsActiveMessage(kMsgLoadingFailed));
  EXPECT_EQ(Values(), before);
  EXPECT_EQ(File3(), f);
  EXPECT_FALSE(IsRecallInProgress());
}

// Files that are not setups this instrument can take change nothing.
TEST_F(SetupFiles, RefusedFilesChangeNothing) {
  struct Case {
    const char* what;
    void (*spoil)(std::string&);
    int32_t result;
  };
  const Case cases[] = {
      {"revision byte 10", [](std::string& f) { f[0] = 10; }, kMsgUnknownFileType},
      {"empty file", [](std::string& f) { f.clear(); }, kMsgUnknownFileType},
      {"model 4", [](std::string& f) { PutWord(f, 24, 4); Resum(f); }, 1},
      {"model 26", [](std::string& f) { PutWord(f, 24, 26); Resum(f); }, 1},
      {"model -1", [](std::string& f) { PutWord(f, 24, 0xFFFFFFFF); Resum(f); }, 1},
      {"layout 5", [](std::string& f) { PutWord(f, 16, 5); Resum(f); }, 1},
      {"revision of layout 4 is 4", [](std::string& f) { PutWord(f, 20, 3); Resum(f); }, 1},
      {"older layout", [](std::string& f) { PutWord(f, 16, 0); PutWord(f, 20, 12); Resum(f); }, 1},
      {"header cut", [](std::string& f) { f.resize(50); }, kMsgNotSetupFile},
      {"one byte", [](std::string& f) { f.resize(1); }, kMsgNotSetupFile},
  };
  Change(1);
  ASSERT_EQ(SaveSetup(3, 0), 1);
  const std::string good = File3();
  Change(2);
  const std::vector<int32_t> before = Values();
  for (const Case& c : cases) {
    std::string f = good;
    c.spoil(f);
    Write3(f);
    EXPECT_EQ(LoadSetupFile("C:\\scope\\setups\\setup3.set", 1, 1), c.result) << c.what;
    EXPECT_EQ(Values(), before) << c.what;
  }
  EXPECT_TRUE(IsActiveMessage(kMsgNotSetupFile));
}

// Sizes and counts inside an image that passes its checksum are checked against the bytes read.
TEST_F(SetupFiles, OutOfBoundsImagesAreRefusedUntouched) {
  struct Case {
    const char* what;
    void (*spoil)(std::string&);
  };
  const Case cases[] = {
      {"section larger than the image",
       [](std::string& f) {
         const uint16_t big = 60000;
         std::memcpy(f.data() + 1 + 28 + 2 * 34, &big, 2);
         Resum(f);
       }},
      {"polygon count 33",
       [](std::string& f) {
         PutWord(f, 10504, 33);
         Resum(f);
       }},
      {"polygon index 32",
       [](std::string& f) {
         PutWord(f, 20584, 32);
         Resum(f);
       }},
      {"644 points",
       [](std::string& f) {
         PutWord(f, 20584 + 4, 644);
         Resum(f);
       }},
      {"points beyond the file", [](std::string& f) { f.resize(f.size() - 8); }},
  };
  // A file with one polygon of three points.
  sMaskPolygon* p = GetMaskPolygon(1);
  p->state = 1;
  p->count = 3;
  for (int32_t i = 0; i < 3; ++i)
    GetMaskPolygonPoints(1)[i] = {static_cast<float>(i), static_cast<float>(10 * i)};
  SetMaskName("Mine");
  Change(1);
  ASSERT_EQ(SaveSetup(3, 1), 1);
  const std::string good = File3();
  ASSERT_EQ(good.size(), 20585u + 12 + 3 * 8);
  Change(2);
  ResetMaskTest();
  const std::vector<int32_t> before = Values();
  for (const Case& c : cases) {
    std::string f = good;
    c.spoil(f);
    Write3(f);
    EXPECT_NE(LoadSetupFile("C:\\scope\\setups\\setup3.set", 0, 1), 0) << c.what;
    EXPECT_EQ(Values(), before) << c.what;
    EXPECT_EQ(GetMaskPolygon(1)->state, 0) << c.what;
  }
  // The intact file still loads after all of them.
  Write3(good);
  EXPECT_EQ(LoadSetupFile("C:\\scope\\setups\\setup3.set", 0, 1), 0);
  EXPECT_EQ(GetMaskPolygon(1)->state, 1);
}

// Sections that a check word passes but that cannot be what this layout stored: the image is
// refused whole with one error, before a single setting changes (no correction message for each
// setting it holds).
TEST_F(SetupFiles, DamagedSectionsAreRefusedWholeWithOneError) {
  constexpr uint32_t kSeed = 20261213;
  struct Case {
    const char* what;
    void (*spoil)(std::string&);
  };
  const Case cases[] = {
      {"every section size 0",
       [](std::string& f) {
         std::memset(f.data() + 1 + 28, 0, 2 * kSetupSectionCount);
         Resum(f);
       }},
      {"one section a byte shorter, the next a byte longer",
       [](std::string& f) {
         uint16_t sizes[2];
         std::memcpy(sizes, f.data() + 1 + 28 + 2 * 4, sizeof sizes);
         --sizes[0];
         ++sizes[1];
         std::memcpy(f.data() + 1 + 28 + 2 * 4, sizes, sizeof sizes);
         Resum(f);
       }},
      {"random section bytes",
       [](std::string& f) {
         // Every section but the ones checked on their own (polygons, measurement slots).
         const sSetupSection* sections = GetSetupSections();
         uint32_t state = kSeed;
         for (int32_t s = 0; s < kSetupSectionCount; ++s) {
           if (s == kSetupPolygonSection || s == kMeasureSlotsSection) continue;
           for (size_t k = 0; k < sections[s].size; ++k) {
             state = state * 1103515245u + 12345u;
             f[1 + sections[s].offset + k] = static_cast<char>(state >> 16);
           }
         }
         Resum(f);
       }},
  };
  Change(1);
  ASSERT_EQ(SaveSetup(3, 0), 1);
  const std::string good = File3();
  Change(2);
  const std::map<std::string, std::string> before = AllSettings();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string f = good;
    c.spoil(f);
    Write3(f);
    Messages().clear();
    EXPECT_NE(LoadSetupFile("C:\\scope\\setups\\setup3.set", 0, 1), 0);
    EXPECT_TRUE(IsActiveMessage(kMsgNotSetupFile));
    EXPECT_TRUE(Messages().empty()) << Messages().size() << " messages, the first "
                                    << Messages().front().n;
    EXPECT_EQ(AllSettings(), before);
    EXPECT_FALSE(IsRecallInProgress());
  }
  // The intact file still comes back.
  Write3(good);
  EXPECT_EQ(LoadSetupFile("C:\\scope\\setups\\setup3.set", 0, 1), 0);
  EXPECT_NE(AllSettings(), before);
}

// A shorter file read after a longer one cannot borrow the longer one's bytes.
TEST_F(SetupFiles, ShortFileAfterLongOneIsRefused) {
  ASSERT_EQ(SaveSetup(3, 0), 1);
  const std::string good = File3();
  ASSERT_EQ(LoadSetupFile("C:\\scope\\setups\\setup3.set", 0, 0), 0);
  Write3(good.substr(0, 20000));
  EXPECT_EQ(LoadSetupFile("C:\\scope\\setups\\setup3.set", 0, 1), kMsgNotSetupFile);
}

// A refused file is read aside: the shared image keeps every byte of the last one taken, and a
// file taken after it is read whole.
TEST_F(SetupFiles, RefusedFileLeavesTheSharedImageAsItWas) {
  Change(1);
  ASSERT_EQ(SaveSetup(3, 0), 1);
  const std::string good = File3();
  ASSERT_EQ(LoadSetupFile("C:\\scope\\setups\\setup3.set", 0, 0), 0);
  const std::vector<uint8_t> taken(SharedSetupImage(), SharedSetupImage() + kSetupBufferSize);
  ASSERT_EQ(SharedSetupImageLength(), good.size() - 1);
  const struct {
    const char* what;
    void (*spoil)(std::string&);
  } refused[] = {
      {"revision byte 10", [](std::string& f) { f[0] = 10; }},
      {"header cut", [](std::string& f) { f.resize(50); }},
      {"model 4", [](std::string& f) { PutWord(f, 24, 4); }},
  };
  for (const auto& c : refused) {
    std::string f = good;
    c.spoil(f);
    Write3(f);
    EXPECT_NE(LoadSetupFile("C:\\scope\\setups\\setup3.set", 0, 0), 0) << c.what;
    EXPECT_EQ(SharedSetupImageLength(), good.size() - 1) << c.what;
    EXPECT_TRUE(std::equal(taken.begin(), taken.end(), SharedSetupImage())) << c.what;
  }
  Change(2);
  ASSERT_EQ(SaveSetup(4, 0), 1);
  const std::string other = root.ReadFile("drives/c/scope/setups/setup4.set");
  ASSERT_NE(other, good);
  Write3(other);
  ASSERT_EQ(LoadSetupFile("C:\\scope\\setups\\setup3.set", 0, 0), 0);
  std::vector<uint8_t> expected(other.begin() + 1, other.end());
  expected.resize(kSetupBufferSize, 0);
  EXPECT_EQ(SharedSetupImageLength(), other.size() - 1);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), SharedSetupImage()));
}

TEST_F(SetupFiles, MissingFileGivesNotFound) {
  EXPECT_EQ(LoadSetupFile("C:\\scope\\setups\\none.set", 1, 1), kMsgFileNotFound);
}

// ---- Polygons

TEST_F(SetupFiles, PolygonsRoundTrip) {
  const int32_t slots[] = {2, 5};
  const int32_t counts[] = {4, 643};
  for (int32_t k = 0; k < 2; ++k) {
    sMaskPolygon* p = GetMaskPolygon(slots[k]);
    p->state = 1;
    p->count = static_cast<uint16_t>(counts[k]);
    p->closed = k;
    for (int32_t i = 0; i < counts[k]; ++i)
      GetMaskPolygonPoints(slots[k])[i] = {static_cast<float>(i + k), static_cast<float>(-i)};
  }
  SetMaskName("\"A very long mask name that is cut\"");
  ASSERT_EQ(SaveSetup(3, 1), 1);
  EXPECT_EQ(File3().size(), 20585u + 2 * 12 + 8 * (4 + 643));
  ResetMaskTest();
  ASSERT_EQ(LoadSetupFile("C:\\scope\\setups\\setup3.set", 0, 1), 0);
  for (int32_t k = 0; k < 2; ++k) {
    const sMaskPolygon* p = GetMaskPolygon(slots[k]);
    EXPECT_EQ(p->state, 1);
    EXPECT_EQ(p->count, counts[k]);
    EXPECT_EQ(p->closed, k);
    for (int32_t i = 0; i < counts[k]; ++i) {
      EXPECT_EQ(GetMaskPolygonPoints(slots[k])[i].x, i + k);
      EXPECT_EQ(GetMaskPolygonPoints(slots[k])[i].y, -i);
    }
  }
  EXPECT_EQ(GetMaskPolygon(0)->state, 0);
  EXPECT_STREQ(GetMaskName(), "A very long mask name t");
  EXPECT_TRUE(IsMaskLoaded());
  // Without polygons the file is exactly the image.
  ASSERT_EQ(SaveSetup(3, 0), 1);
  EXPECT_EQ(File3().size(), 20585u);
}

// ---- Default setup and factory default

// The slots' neighbours of a test that counts what the slots ask of them instead of deleting
// the stored memories or closing dialogs.
class cCountingSlotNeighbours : public cSlotsWithRunControls {
 public:
  void ClearStoredMemories() override { ++cleared; }
  void CloseAllDialogs() override { ++closed; }
  int cleared = 0;
  int closed = 0;
};
cCountingSlotNeighbours& InstallCountingSlotNeighbours() {
  auto counting = std::make_unique<cCountingSlotNeighbours>();
  cCountingSlotNeighbours& installed = *counting;
  InstallSetupSlotNeighbours(std::move(counting));
  return installed;
}

TEST_F(SetupFiles, OnlyAnExplicitFactoryDefaultDeletesUserData) {
  const int& cleared = InstallCountingSlotNeighbours().cleared;
  EXPECT_EQ(RecallSetupFromUi(kDefaultSetupSlot, 0, 0), 1);
  EXPECT_EQ(cleared, 0);
  EXPECT_TRUE(IsActiveMessage(kMsgDefaultSetupInstalled));
  EXPECT_EQ(GetRunState(), 1);
  EXPECT_EQ(GetSelectedSetupSlot(), kScratchSetupSlot);
  EXPECT_EQ(RecallSetupFromUi(kDefaultSetupSlot, 0, 1), 1);
  EXPECT_EQ(cleared, 1);
  EXPECT_TRUE(IsActiveMessage(kMsgFactoryDefaultsInstalled));
  EXPECT_FALSE(IsRecallInProgress());
  // The default setup saved the current state.
  EXPECT_EQ(root.ReadFile("drives/c/scope/setups/current0.set").size(), 20585u);
}

TEST_F(SetupFiles, ARecallFromTheScreenHidesTheCreditsCommand) {
  InstallCountingSlotNeighbours();
  SetCreditsMenuShown(true);
  EXPECT_EQ(RecallSetupFromUi(kDefaultSetupSlot, 0, 0), 1);
  EXPECT_FALSE(CreditsMenuShown());
}

// ---- NVRAM banks

class SetupNvram : public SetupFiles {
 protected:
  void SetUp() override {
    SetupFiles::SetUp();
    nvram = std::make_unique<cNvRamTestWindow>();
  }
  void TearDown() override {
    nvram.reset();
    SetupFiles::TearDown();
  }
  std::unique_ptr<cNvRamTestWindow> nvram;
};

TEST_F(SetupNvram, RecordRoundTripsAndSelectsItsBank) {
  Change(1);
  const std::vector<int32_t> saved = Values();
  ASSERT_EQ(SaveSetup(kNvramSetupSlot1, 0), 1);
  EXPECT_EQ(g_pNvBankSelect->Read(), 0);
  EXPECT_EQ(g_pNvBank1Valid->Read(), 1);
  uint32_t length;
  g_pNvRamStream->Rewind();
  g_pNvRamStream->Read(&length, 4);
  EXPECT_EQ(length, kSetupNvramHeaderSize + 20484);
  EXPECT_EQ(g_pNvRamStream->Checksum(length), 0);
  Change(2);
  EXPECT_EQ(RecallSetup(kNvramSetupSlot1, 1, 0), 1);
  EXPECT_EQ(Values(), saved);
}

TEST_F(SetupNvram, BadRecordsGiveTheDefaultSetup) {
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  };
  const Case cases[] = {{"section byte", 5000, 0x55}, {"model id", 22, 5}, {"valid", 4, 0}};
  ASSERT_EQ(RecallSetup(kDefaultSetupSlot, 1, 0), 1);
  const std::vector<int32_t> defaults = Values();
  for (const Case& c : cases) {
    Change(1);
    ASSERT_EQ(SaveSetup(kNvramSetupSlot1, 0), 1);
    const uint8_t v = c.value;
    if (c.at == 22) {
      const int32_t other = g_InstrumentInfo.GetModelId() == 5 ? 6 : 5;
      g_pNvRamStream->WriteAt(&other, 4, 22);
      // Even with a matching check the foreign model is refused.
      uint8_t high = 0;
      g_pNvRamStream->WriteAt(&high, 1, 13);
      high = static_cast<uint8_t>(0x100 - g_pNvRamStream->Checksum(kSetupNvramHeaderSize + 20484));
      g_pNvRamStream->WriteAt(&high, 1, 13);
    } else {
      g_pNvRamStream->WriteAt(&v, 1, c.at);
    }
    EXPECT_EQ(RecallSetup(kNvramSetupSlot1, 1, 0), 0) << c.what;
    EXPECT_EQ(Values(), defaults) << c.what;
    EXPECT_FALSE(IsRecallInProgress()) << c.what;
  }
}

// The NVRAM lives in the simulated board's store: what bank 1 held comes back after a restart.
TEST_F(SetupNvram, BankSurvivesARestart) {
  AttachNvRamStore(nvram->Window());
  Change(1);
  const std::vector<int32_t> saved = Values();
  ASSERT_EQ(SaveSetup(kNvramSetupSlot1, 0), 1);
  g_pNvStartupMarker->Write(0x5A);
  // A new start: a fresh window reads the store back.
  nvram.reset();
  nvram = std::make_unique<cNvRamTestWindow>();
  EXPECT_EQ(g_pNvStartupMarker->Read(), 0);
  Change(2);
  AttachNvRamStore(nvram->Window());
  EXPECT_EQ(g_pNvStartupMarker->Read(), 0x5A);
  EXPECT_EQ(g_pNvBank1Valid->Read(), 1);
  EXPECT_EQ(RecallSetup(kNvramSetupSlot1, 1, 0), 1);
  EXPECT_EQ(Values(), saved);
}

// The self-test slot leaves the self-test group as it is; every other image slot reapplies it.
TEST_F(SetupFiles, SelfTestSlotSkipsTheSelfTestGroup) {
  static int reapplied;
  reapplied = 0;
  static const sGroupTag kSelfTest[] = {GroupReapply([](int32_t, int32_t) { ++reapplied; }),
                                        GroupEnd()};
  ASSERT_TRUE(SetGroupDescriptor(39, kSelfTest));
  BuildControlGroup(39);
  ASSERT_EQ(SaveSetup(kSelfTestSetupSlot, 0), 1);
  ASSERT_EQ(RecallSetup(kSelfTestSetupSlot, 0, 0), 1);
  EXPECT_EQ(reapplied, 0);
  ASSERT_EQ(SaveSetup(kScratchSetupSlot, 0), 1);
  ASSERT_EQ(RecallSetup(kScratchSetupSlot, 0, 0), 1);
  EXPECT_EQ(reapplied, 1);
}

// A default setup keeps the user preferences; a factory default resets them.
TEST_F(SetupFiles, DefaultSetupKeepsPreferences) {
  sControl* preference = FindControl(18, 12);
  ASSERT_NE(preference, nullptr);
  preference->flags |= kCtlPreference;
  ASSERT_EQ(SetI(preference, 42), 0);
  UpdateControls(0, 44);
  ASSERT_EQ(I(preference), 42);
  EXPECT_EQ(RecallSetupFromUi(kDefaultSetupSlot, 0, 0), 1);
  EXPECT_EQ(I(preference), 42);
  // Also when the default setup writes the blocks at once (the start-up's).
  EXPECT_EQ(RecallSetup(kDefaultSetupSlot, 1, 0), 1);
  EXPECT_EQ(I(preference), 42);
  EXPECT_EQ(RecallSetupFromUi(kDefaultSetupSlot, 0, 1), 1);
  EXPECT_EQ(I(preference), 0);
}

// A start that ends in the default setup (the last start did not finish) takes the user
// preferences from the last stored state and nothing else of it; after a normal start a Default
// Setup keeps the live preferences.
TEST_F(SetupFiles, AFallbackStartKeepsTheStoredPreferences) {
  sControl* preference = FindControl(18, 12);
  ASSERT_NE(preference, nullptr);
  preference->flags |= kCtlPreference;
  ASSERT_EQ(SetI(preference, 42), 0);
  Change(1);
  ASSERT_EQ(SaveSetup(kCurrentStateSlot, 0), 1);
  cNvRamTestWindow nvram;
  g_pNvBank1Valid->Write(1);

  struct Start {
    uint8_t marker;
    int32_t slot;
  } starts[] = {{0, kDefaultSetupSlot}, {0x5A, kCurrentStateSlot}};
  for (const Start& start : starts) {
    SCOPED_TRACE(start.marker);
    g_pNvStartupMarker->Write(start.marker);
    ASSERT_EQ(ChooseStartupSetup(), start.slot);
    const std::vector<int32_t> defaults = Values();
    ASSERT_EQ(I(preference), 0) << "a start begins from the factory values";
    if (start.slot == kDefaultSetupSlot) {
      EXPECT_EQ(RecallSetupFromUi(kDefaultSetupSlot, 1, 0), 1);
      EXPECT_EQ(I(preference), 42);
      EXPECT_EQ(Values(), defaults);
    } else {
      EXPECT_EQ(RecallSetup(kCurrentStateSlot, 1, 0), 1);
      EXPECT_EQ(I(preference), 42);
      ASSERT_EQ(SetI(preference, 50), 0);
      UpdateControls(0, 44);
      EXPECT_EQ(RecallSetupFromUi(kDefaultSetupSlot, 1, 0), 1);
      EXPECT_EQ(I(preference), 50);
    }
    // Both default setups saved the state again: store the preference of 42 for the next start.
    ASSERT_EQ(SetI(preference, 42), 0);
    UpdateControls(0, 44);
    ASSERT_EQ(SaveSetup(kCurrentStateSlot, 0), 1);
  }
}

// The setup keys work on the selected slot; Default Setup closes the dialogs first.
TEST_F(SetupFiles, SetupKeys) {
  Change(1);
  const std::vector<int32_t> saved = Values();
  SelectSetupSlot(3);
  OnSaveSetupKey(nullptr, 0);
  EXPECT_EQ(File3().size(), 20585u);
  Change(2);
  OnLoadSetupKey(nullptr, 0);
  EXPECT_EQ(Values(), saved);
  Change(2);
  OnRecallSetupKey(nullptr, 0);
  EXPECT_EQ(Values(), saved);
  Change(2);
  SetSetupFileName("C:\\scope\\setups\\setup3.set");
  OnLoadNamedSetupKey(nullptr, 0);
  EXPECT_EQ(Values(), saved);

  const int& closed = InstallCountingSlotNeighbours().closed;
  DefaultSetupPressed(nullptr, 0);
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(IsActiveMessage(kMsgDefaultSetupInstalled));
  EXPECT_EQ(GetSelectedSetupSlot(), kScratchSetupSlot);
}

TEST_F(SetupFiles, InitSetupControlsMarksTheTransferBlockAndBindsTheKey) {
  ClearKeyBindings();
  InitSetupControls();
  EXPECT_EQ(SharedSetupImage()[-1], 6);
  uint16_t size;
  std::memcpy(&size, SharedSetupImage() + 28 + 2 * 16, 2);
  EXPECT_EQ(size, 1212);
  if (sControl* key = FindControl(kGroupUtilities, kSetupCtlDefaultSetup)) {
    EXPECT_EQ(GetKeyBinding(51).control, key);
    EXPECT_EQ(GetKeyBinding(51).mode, 32);
  }
}

TEST_F(SetupFiles, UtilityKeysAreBoundAndTheTriggerActionsKeySwitchesBothOff) {
  const struct {
    int32_t code, id;
  } keys[] = {{434, 28}, {439, 5}, {442, 3}, {440, 7}, {441, 15}};
  for (const auto& k : keys) {
    ASSERT_NE(FindControl(kGroupUtilities, k.id), nullptr) << k.id;
    EXPECT_EQ(GetKeyBinding(k.code).control, FindControl(kGroupUtilities, k.id)) << k.code;
  }
  // Control 28 switches e-mail and the quick action on trigger off.
  StoreUtilityValue(kUtilMailOnTrigger, 1);
  StoreUtilityValue(kUtilQuickAction, 1);
  sControl* off = FindControl(kGroupUtilities, 28);
  off->notify(off, 0);
  EXPECT_EQ(UtilityValue(kUtilMailOnTrigger), 0);
  EXPECT_EQ(UtilityValue(kUtilQuickAction), 0);
}

// The run controls' undo reaches the scratch slot.
TEST_F(SetupFiles, RunControlsRecallThroughTheSlots) {
  Change(1);
  const std::vector<int32_t> saved = Values();
  ASSERT_EQ(SaveSetup(kScratchSetupSlot, 0), 1);
  Change(2);
  UndoToSavedSetup();
  EXPECT_EQ(Values(), saved);
}

// A user setup file carries the polygons; a write that fails leaves no file behind.
TEST_F(SetupFiles, UserSetupFiles) {
  sMaskPolygon* p = GetMaskPolygon(0);
  p->state = 1;
  p->count = 2;
  EXPECT_EQ(SaveSetupToFile("C:\\scope\\setups\\mine.set", 1), 0);
  EXPECT_EQ(root.ReadFile("drives/c/scope/setups/mine.set").size(), 20585u + 12 + 16);
  EXPECT_NE(SaveSetupToFile("C:\\scope\\nofolder\\mine.set", 0), 0);
  EXPECT_FALSE(std::filesystem::exists(root.Host("drives/c/scope/nofolder/mine.set")));
  ResetMaskTest();
  EXPECT_EQ(LoadSetupFile("C:\\scope\\setups\\mine.set", 0, 1), 0);
  EXPECT_EQ(GetMaskPolygon(0)->count, 2);
}

// ---- Remote transfers

// The learn string goes out and comes back; what arrives is checked like a file.
TEST_F(SetupFiles, RemoteLearnStringRoundTrips) {
  Change(1);
  SetRunState(0);
  const std::vector<int32_t> saved = Values();
  size_t length = 0;
  const uint8_t* block = BuildRemoteSetupBlock(&length);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(length, kSetupImageSize);
  EXPECT_EQ(block[0], 6) << "the learn revision leads";
  const std::vector<uint8_t> learn(block, block + length);

  // Another slot's image in the shared buffer must not help the transfer along.
  Change(2);
  ASSERT_EQ(SaveSetup(kScratchSetupSlot, 0), 1);
  std::memset(SharedSetupImage(), 0x5A, kSetupImageSize);
  StartRun();
  EXPECT_EQ(RecallRemoteSetupBlock(learn.data(), learn.size()), 0);
  EXPECT_EQ(Values(), saved);
  EXPECT_EQ(GetRunState(), 0);

  // The whole image (one byte more) is taken as well.
  Change(1);
  ASSERT_EQ(SaveSetup(kScratchSetupSlot, 0), 1);
  const std::vector<uint8_t> whole(SharedSetupImage() - 1, SharedSetupImage() + kSetupImageSize);
  Change(2);
  EXPECT_EQ(RecallRemoteSetupBlock(whole.data(), whole.size()), 0);
  EXPECT_EQ(Values(), saved);
}

TEST_F(SetupFiles, BadRemoteLearnStrings) {
  ASSERT_EQ(RecallSetup(kDefaultSetupSlot, 0, 0), 1);
  const std::vector<int32_t> defaults = Values();
  Change(1);
  size_t length = 0;
  const uint8_t* block = BuildRemoteSetupBlock(&length);
  const std::vector<uint8_t> good(block, block + length);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t result;
    bool defaultSetup;  // refused after the header passed: the default setup, as for a file
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, kMsgUnknownFileType, false});
  std::vector<uint8_t> b = good;
  b[0] = 21;
  cases.push_back({"learn revision above 20", b, kMsgUnknownFileType, false});
  b = good;
  b.resize(kSetupImageMaxSize + 2, 0);
  cases.push_back({"more than an image may hold", b, kMsgTooManyBytes, false});
  b = good;
  b.resize(1 + kSetupImageSize + 1, 0);
  cases.push_back({"one byte more than the image", b, kMsgTooManyBytes, false});
  b = good;
  b.resize(50);
  cases.push_back({"shorter than a header", b, kMsgUnknownFileType, false});
  b = good;
  b[1 + 24] = 99;  // model id
  cases.push_back({"another instrument", b, kMsgUnknownFileType, false});
  b = good;
  b.resize(10000);
  cases.push_back({"cut short", b, kMsgUnknownFileType, false});
  b = good;
  b[1 + 28] = 0xFF;  // the first section's size runs past the bytes present
  b[1 + 29] = 0xFF;
  cases.push_back({"a section past the end", b, kMsgUnknownFileType, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Change(2);
    const std::vector<int32_t> before = Values();
    EXPECT_EQ(RecallRemoteSetupBlock(c.bytes.data(), c.bytes.size()), c.result);
    EXPECT_EQ(Values(), c.defaultSetup ? defaults : before);
  }
  EXPECT_EQ(RecallRemoteSetupBlock(nullptr, 5), kMsgUnknownFileType);
}

// The utilities group carries the setup keys and the selected slot.
TEST_F(SetupFiles, SetupKeysAreControlsOfTheUtilitiesGroup) {
  sControl* const others[] = {FindControl(kGroupUtilities, 10), nullptr};
  const sGroupTag* d = SetupKeysGroupDescriptor(others);
  ASSERT_NE(d, nullptr);
  sControl* const* list = nullptr;
  GroupInitFn init = nullptr;
  for (const sGroupTag* t = d; t->tag != kGroupTagEnd; ++t) {
    if (t->tag == kGroupTagList) list = t->list;
    if (t->tag == kGroupTagAfterInit) init = t->afterInit;
  }
  ASSERT_NE(list, nullptr);
  ASSERT_NE(init, nullptr);
  sControl* byId[16] = {};
  int32_t count = 0;
  for (; list[count]; ++count)
    if (list[count]->id < 16) byId[list[count]->id] = list[count];
  for (int32_t id : {3, 4, 5, 6, 7, 8, 15}) ASSERT_NE(byId[id], nullptr) << id;
  EXPECT_NE(byId[10], nullptr) << "the group's other controls stay";
  EXPECT_EQ(byId[7]->notify, &OnRecallSetupKey);
  EXPECT_EQ(byId[8]->notify, &DefaultSetupPressed);

  // Control 4 is the selected slot.
  EXPECT_EQ(SetI(byId[4], 3), 0);
  EXPECT_EQ(GetSelectedSetupSlot(), 3);
  SelectScratchSlot();
  EXPECT_EQ(I(byId[4]), kScratchSetupSlot);
  SetI(byId[4], 40);
  EXPECT_LE(GetSelectedSetupSlot(), 12) << "the slot stays within 0-12";

  // The after-init marks the transfer block.
  SharedSetupImage()[-1] = 0;
  init(kGroupUtilities);
  EXPECT_EQ(SharedSetupImage()[-1], 6);
}

}  // namespace setup_file_test
