/*
 * Exercises the manager that turns plugged probes into probe objects, records and status texts.
 * Plugging changes the simulated hardware and latches an event, and the manager takes notice when
 * DetectAll or OnProbeEvent is called. The tests then compare the object's type, the presence mask
 * and the last posted text. They also cover smart probes, whose memory decides whether the object
 * is kept, replaced or reported as unknown, and the formatting of values for the texts. The forced
 * model and the analog inputs are global, so each test that changes them has them put back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "platform/os/file.h"
#include "platform/os/vfs.h"
#include "probes/tests/probe_bench.h"
#include "testing/temp_root.h"

using probe_test::ManagerBench;
using sim::eSimProbe;

namespace probe_manager_test {

class ProbeManagerTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    // Two of the tests look through the active user messages, so the message list is set up before
    // any of them runs.
    InitUserMessages();
    ASSERT_TRUE(plat::vfs::CreateDirectories("C:\\scope\\probes"));
    ASSERT_TRUE(plat::vfs::CreateDirectories("C:\\scope\\temp"));
  }
  // Runs for every test, also after a failed assertion, so a forced model cannot leak into the
  // next one. The model has to be selected again after the forced id is cleared.
  void TearDown() override {
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
  }

  // Used where a status text goes on with further probe data that the test does not fix.
  static bool StartsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
  }
};

TEST_F(ProbeManagerTest, StartUpFindsTheCannedProbeOfEveryInput) {
  ManagerBench m;
  m.Plug(0, eSimProbe::kOneToOne);
  m.Plug(1, eSimProbe::kTenToOne);
  m.Plug(2, eSimProbe::kSmart);
  ASSERT_EQ(m.manager->DetectAll(), 1);
  EXPECT_EQ(m.manager->GetProbe(0)->GetType(), 4);
  EXPECT_EQ(m.manager->GetProbe(1)->GetType(), 6);
  EXPECT_EQ(m.manager->GetProbe(2)->GetType(), kProbeSmart);
  EXPECT_EQ(m.manager->GetProbe(3)->GetType(), kProbeNone);
  // One bit per input: inputs 0 to 2 have a probe, which gives 0x7, and input 3 is empty.
  EXPECT_EQ(m.manager->GetPresenceMask(), 0x7);
  // The attenuation reaches the input's record.
  EXPECT_FLOAT_EQ(GetProbeGain(0), 1.0f);
  // This function gives the attenuation as a ratio, 10 for a 10:1 probe, not the gain of 0.1.
  EXPECT_FLOAT_EQ(GetProbeGain(1), 10.0f);
  // DetectAll leaves the startup flag set. It falls only when EndStartupDetection is called.
  EXPECT_TRUE(g_ProbeStartupDetection);
  m.manager->EndStartupDetection();
  EXPECT_FALSE(g_ProbeStartupDetection);
}

TEST_F(ProbeManagerTest, PlugAndRemovalAreReportedOnTheStatusLine) {
  ManagerBench m;
  m.Plug(0, eSimProbe::kOneToOne);
  ASSERT_EQ(m.manager->DetectAll(), 1);
  EXPECT_TRUE(m.bench.model.EventLatched() == false);

  // Plugging only latches the event. The probe object changes when OnProbeEvent is called.
  m.Plug(1, eSimProbe::kTenToOne);
  EXPECT_TRUE(m.bench.model.EventLatched());
  m.manager->OnProbeEvent();
  EXPECT_EQ(m.manager->GetProbe(1)->GetType(), 6);
  EXPECT_TRUE(StartsWith(m.manager->LastPosted(),
                         "10:1 Probe attached to Channel 2: Atten: 10:1."))
      << m.manager->LastPosted();
  EXPECT_FALSE(m.bench.model.EventLatched());  // re-armed

  // Removal takes the same route as plugging. The text numbers channels from 1, so input 0 is
  // Channel 1, and the mask keeps only bit 1 for the remaining probe.
  m.Plug(0, eSimProbe::kNone);
  m.manager->OnProbeEvent();
  EXPECT_EQ(m.manager->GetProbe(0)->GetType(), kProbeNone);
  EXPECT_EQ(m.manager->LastPosted(), "Probe removed from Channel 1: Atten: 1:1");
  EXPECT_EQ(m.manager->GetPresenceMask(), 0x2);
}

TEST_F(ProbeManagerTest, AFiftyOhmOnlyModelRefusesAOneMegohmProbe) {
  // The forced id takes effect with SelectModel, and both come before the bench so that detection
  // already runs under this model.
  g_InstrumentInfo.SetForcedModelId(21);
  g_InstrumentInfo.SelectModel();
  ASSERT_TRUE(g_InstrumentInfo.IsVelmarModel());
  ManagerBench m;
  ASSERT_EQ(m.manager->DetectAll(), 1);
  m.Plug(0, eSimProbe::kId, 5);
  m.manager->OnProbeEvent();
  // The refusal is only a message: the input still holds the object of type 5.
  EXPECT_EQ(m.manager->GetProbe(0)->GetType(), 5);
  // The character with code 205 lies outside ASCII, so it is joined to the text as a single byte.
  EXPECT_EQ(m.manager->LastPosted(), std::string("Probe on Channel 1 is not supported: 50") +
                                         static_cast<char>(205) + " input impedance probes only.");
  // A 50 ohm probe is welcome.
  m.Plug(1, eSimProbe::kOneToOne);
  m.manager->OnProbeEvent();
  EXPECT_TRUE(StartsWith(m.manager->LastPosted(), "1:1 Probe attached to Channel 2: Atten: 1:1."))
      << m.manager->LastPosted();
}

TEST_F(ProbeManagerTest, ASmartProbeIsReadFromItsMemoryAndKeptWhileUnchanged) {
  ManagerBench m;
  m.Plug(3, eSimProbe::kSmart);
  ASSERT_EQ(m.manager->DetectAll(), 1);
  // Kept to compare object identity later. It must not be used after the probe has been replaced
  // below.
  cProbe* smart = m.manager->GetProbe(3);
  ASSERT_EQ(smart->GetType(), kProbeSmart);
  EXPECT_STREQ(smart->GetModelName(), "7354A");
  EXPECT_STREQ(smart->GetSerial(), "SIM0001");
  EXPECT_EQ(smart->GetCtrlGrpCount(), 2);
  EXPECT_EQ(smart->GetAdapterCount(), 3);
  EXPECT_STREQ(smart->GetDescription(), "Differential Probe");
  EXPECT_FLOAT_EQ(smart->GetDefaultDelay(), 5.5e-9f);
  // The image as read, in the diagnostic file.
  plat::crt::File f;
  ASSERT_TRUE(f.Open(kProbeImageFile, "rb"));
  // The buffer is larger than the expected 0xE0 bytes, so a file with more than the image in it
  // would show in the count.
  uint8_t image[300] = {};
  EXPECT_EQ(f.Read(image, 1, sizeof image), 0xE0u);
  const auto memory = sim::BuildSmartProbeMemory();
  EXPECT_EQ(0, std::memcmp(image, memory.data(), 0xE0));

  // The same type with the same memory keeps the object, so pointers to it stay valid. Staying
  // without a probe counts as unchanged too.
  EXPECT_EQ(m.manager->SetProbeType(3, kProbeSmart), cProbeManager::kUnchanged);
  EXPECT_EQ(m.manager->GetProbe(3), smart);
  EXPECT_EQ(m.manager->SetProbeType(2, kProbeNone), cProbeManager::kUnchanged);

  // Another probe of the same model: the object is replaced.
  m.bench.model.SetSmartMemory(3, sim::BuildSmartProbeMemory("OTHER"));
  // The type is the same as before, so the changed serial in the memory is what leads to a new
  // object. The serial is read through GetProbe again for that reason.
  EXPECT_EQ(m.manager->SetProbeType(3, kProbeSmart), cProbeManager::kIdentified);
  EXPECT_STREQ(m.manager->GetProbe(3)->GetSerial(), "OTHER");
}

TEST_F(ProbeManagerTest, AnUnreadableSmartProbeBecomesUnknownWithAReadError) {
  struct Case {
    const char* what;
    int32_t at;
    uint8_t value;
  };
  // Each case spoils one byte of a good memory. Bytes 0 and 1 are the high and low byte of the
  // length, so 0x10 in byte 1 makes it 16, and 0xF3 lies behind the 0xE0 bytes of the image.
  const Case cases[] = {{"a length below 80", 1, 0x10},
                        {"a length of 256", 0, 0x01},
                        {"no signature", 0xF3, 'X'}};
  for (const Case& c : cases) {
    ManagerBench m;
    m.Plug(0, eSimProbe::kSmart);
    auto memory = sim::BuildSmartProbeMemory();
    memory[c.at] = c.value;
    m.bench.model.SetSmartMemory(0, memory);
    ShowUserMessage(-kProbeReadErrorMessage);
    ASSERT_EQ(m.manager->DetectAll(), 1) << c.what;
    EXPECT_EQ(m.manager->GetProbe(0)->GetType(), kProbeUnknown) << c.what;
    const auto active = ActiveUserMessages();
    EXPECT_NE(std::find(active.begin(), active.end(), kProbeReadErrorMessage), active.end())
        << c.what;
  }
}

// A probe the chip sees on input 0 whose id always reads as nothing.
class SilentIdChip : public cProbeBreezelIF {
 public:
  using cProbeBreezelIF::cProbeBreezelIF;
  // Presence is reported for input 0 only, and only once the chip itself has been found. Together
  // with an id of 0 this gives the contradiction the test needs: a probe is there but reads as
  // none.
  int32_t ReadPresence() override { return present_ ? 0x1 : 0; }
  int32_t ReadProbeId(int32_t) override { return 0; }
};

TEST_F(ProbeManagerTest, APresentProbeThatReadsAsNothingEndsTheEvent) {
  probe_test::ChipBench b;
  SilentIdChip chip(&b.data, &b.strobe, &b.clock, &b.read, 0x2);
  sSignalSet timers[kProbeInputs];
  sProbeDacChannels dacs = MakeProbeDacChannels(&chip, 0.2, timers);
  InstallProbeDacChannels(chip, dacs);
  // This must come before the event, because ReadPresence answers 0 until the chip counts as
  // present.
  ASSERT_EQ(chip.CheckChipPresent(), 1);
  ClearProbeRecords();
  // The global is set to inputs that suit this bench and restored at the end, after the manager
  // has gone out of scope.
  const sSignalSet saved = g_ModelAnalogInputs;
  g_ModelAnalogInputs = sSignalSet(kProbeInputs, kProbeInputs);
  cProbeHwIF hw;
  cProbeI2CBus bus(&chip);
  cProbeLumetrumFileIF files;
  {
    // The manager gets pointers to objects declared before the block, so it is destroyed before
    // any of them.
    cProbeManager manager(&chip, &hw, &files, &bus);
    g_ProbeManager = &manager;
    manager.OnProbeEvent();  // returns: the repeats are bounded
    EXPECT_EQ(manager.GetProbe(0)->GetType(), kProbeNone);
    const auto active = ActiveUserMessages();
    EXPECT_NE(std::find(active.begin(), active.end(), kProbeReadErrorMessage), active.end());
    EXPECT_EQ(b.model.Control() & 0x4u, 0x4u);  // events enabled again
  }
  g_ModelAnalogInputs = saved;
}

TEST_F(ProbeManagerTest, UserProbeToggleSwitchesBetweenUserDefinedAndNone) {
  ManagerBench m;
  ASSERT_EQ(m.manager->DetectAll(), 1);
  // The startup phase is ended first, so the toggles are tried as they happen in normal running.
  m.manager->EndStartupDetection();
  EXPECT_EQ(m.manager->ToggleUserProbe(0), 1);
  EXPECT_EQ(m.manager->GetProbe(0)->GetType(), kProbeUser);
  EXPECT_TRUE(IsUserProbeRecord(0));
  EXPECT_EQ(m.manager->ToggleUserProbe(0), 1);
  EXPECT_EQ(m.manager->GetProbe(0)->GetType(), kProbeNone);
  EXPECT_FALSE(IsUserProbeRecord(0));
}

TEST(ProbeFormatting, ValuesDatesAndRanges) {
  // The unit names have to be set up before anything is formatted, as each expected text contains
  // one.
  InitUnitNames();
  EXPECT_EQ(FormatEngValue(5e7f, {kUnitHertz, kUnitConstant, 1, 0}), "50.0 MHz");
  // Only the number and the space are compared, since the text of the ohm unit is not part of this
  // check.
  EXPECT_EQ(FormatEngValue(100.0f, {kUnitOhm, kUnitConstant, 1, 0}).substr(0, 6), "100.0 ");
  EXPECT_EQ(FormatEngValue(0.0f, {kUnitHertz, kUnitConstant, 1, 0}), "0.0 Hz");
  const sTimeStamp date = {0, 0, 5, 14, 3, 2, 45, 0};
  // The fields give minute 5, hour 14, day 3, month 2 and year 45. The year counts from 1960, so
  // 45 prints as 2005.
  EXPECT_EQ(FormatCalDate(date), "03 FEB 2005 14:05");
  // A range symmetric about zero is printed as one value behind the character with code 157.
  const std::string pm = FormatRange({-0.5f, 0.5f, 0}, {kUnitVolt, kUnitConstant, 1, 0});
  EXPECT_EQ(pm, std::string(1, static_cast<char>(157)) + "500.0 mV");
  // Both ends share the prefix of the larger one. In kHz the lower end is 0.001, which prints as
  // 0.0.
  EXPECT_EQ(FormatRange({1.0f, 2000.0f, 0}, {kUnitHertz, kUnitConstant, 1, 0}), "0.0 to 2.0 kHz");
  // The sum 0x10 + 0xF0 is 0x100, whose low byte is zero. With no bytes the answer is 0, so an
  // empty block does not pass as valid.
  const uint8_t zero[] = {0x10, 0xF0};
  const uint8_t one[] = {0x10, 0xF1};
  EXPECT_EQ(ProbeByteSumIsZero(zero, 2), 1);
  EXPECT_EQ(ProbeByteSumIsZero(one, 2), 0);
  EXPECT_EQ(ProbeByteSumIsZero(zero, 0), 0);
}

}  // namespace probe_manager_test
