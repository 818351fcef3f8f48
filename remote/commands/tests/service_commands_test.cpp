// The service trees and the memory commands, switched on by the owner: numbers in the radix a
// query asks, the events and test texts raised in every session, the generic service settings,
// and peeks and pokes that refuse every address outside the process's own accessible mappings.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/options.h"
#include "platform/os/config.h"
#include "remote/commands/command_stubs.h"
#include "remote/commands/command_tree.h"
#include "remote/commands/tests/setting_commands_fixture.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"

namespace service_commands_test {

using setting_test::SettingCommands;
using setting_test::Shown;
using settings_test::V;

class ServiceCommands : public SettingCommands {
 protected:
  static constexpr int32_t kTwoChannelModel = 5;
  static constexpr uint32_t kDigitalActivityCode = 766;
  static constexpr uint32_t kFileNameCharacters = 32;  // letters, digits and _:\,.  // two channels and the external input
  void SetUp() override {
    SettingCommands::SetUp();
    InitUserMessages();
    plat::config::Set(kServiceCommandsKey, "1");
    saved_ = g_CmdSwitches;
  }
  void TearDown() override {
    g_CmdSwitches = saved_;
    plat::config::Set(kServiceCommandsKey, "0");
    SettingCommands::TearDown();
  }
  // Each command ends well and leaves its control of group 40 at the value.
  struct sWrite {
    const char* command;
    int32_t id;
    int32_t value;
  };
  static void ExpectWrites(std::initializer_list<sWrite> writes) {
    for (const sWrite& w : writes) {
      Internal(w.command);
      EXPECT_EQ(Error(), 0) << w.command;
      Settle();
      EXPECT_EQ(GetControlInt(40, w.id), w.value) << w.command;
    }
  }
  static void InternalMode(bool on, bool byMarker) {
    g_CmdSwitches.internalMode = on;
    g_CmdSwitches.internalByMarker = byMarker;
  }
  static std::string Address(const void* p) {
    return std::to_string(reinterpret_cast<uintptr_t>(p));
  }

 private:
  sCmdSwitches saved_;
};

// A control value of 255 in every radix form.
TEST_F(ServiceCommands, ANumberAnswersInTheRadixTheQueryAsks) {
  settings_test::Kit kit;
  kit.Int(40, 82, 0, 100000, 1, 255);
  kit.Install();
  struct Case {
    const char* query;
    std::string reply;
  } cases[] = {
      {":DEB:DRUM:HTR? DEC", "255"},
      {":DEB:DRUM:HTR? HEX,2", "#HFF"},
      {":DEB:DRUM:HTR? HEX", "#H000000FF"},
      {":DEB:DRUM:HTR? OCT", "#Q00000000377"},
      {":DEB:DRUM:HTR? BIN", "#B" + std::string(24, '0') + std::string(8, '1')},
      {":DEB:DRUM:HTR? BIN,4", "#B1111"},
      {":DEB:DRUM:HTR? HEX,0", "#H"},
      {":DEB:DRUM:HTR? HEX,40", "#H000000FF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ask(c.query), c.reply) << c.query;
    EXPECT_EQ(Error(), 0) << c.query;
  }
  // Without a radix the control's own text.
  EXPECT_NE(Ask(":DEB:DRUM:HTR?").find("255"), std::string::npos);
}

// The generic service settings write their control: integers, choices, Booleans.
TEST_F(ServiceCommands, GenericServiceSettingsWriteTheirControls) {
  settings_test::Kit kit;
  kit.Int(40, 82, -100000, 100000, 1, 0);
  sControl* source = kit.OneOfN(40, 71, {0, 1, 2, 3}, 0, 0);
  kit.Int(40, 34, -100000, 100000, 1, 0);
  sControl* environment = kit.OneOfN(41, 1, {0, 1}, 0, 0);
  sControl* muxing = kit.OneOfN(41, 17, {0, 1}, 0, 0);
  kit.Install();
  for (const char* command : {":DEB:DRUM:HTR -17", ":DEB:DRUM:SOUR CHAN3", ":DEB:TRIG:VEX:PAT2 77",
                              ":DEB:QUIL:ENV HARD", ":DEBUG:QUILLON:MUXING ON"}) {
    Internal(command);
    EXPECT_EQ(Error(), 0) << command;
  }
  Settle();
  EXPECT_EQ(GetControlInt(40, 82), -17);
  EXPECT_EQ(V(source), 2);
  EXPECT_EQ(GetControlInt(40, 34), 77);
  EXPECT_EQ(V(environment), 1);
  EXPECT_EQ(V(muxing), 1);
  EXPECT_EQ(Ask(":DEB:TRIG:VEX:PAT2? HEX,2"), "#H4D");
}

std::vector<int32_t>& SelectWrites() {
  static std::vector<int32_t> writes;
  return writes;
}
void RecordSelect(sControl* c, uint32_t) { SelectWrites().push_back(*c->value->oneofn.current); }

// A front end's channel commands select another channel first, so that the board latches the
// wanted one: on four channels 1 (or 2 for channel 1), on two channels the other of the two.
TEST_F(ServiceCommands, FrontEndChannelCommandsSelectTheChannelAnew) {
  settings_test::Kit kit;
  sControl* select = kit.OneOfN(40, 71, {0, 1, 2, 3}, 2, 0);
  sControl* range = kit.OneOfN(40, 93, {0, 1, 2, 3, 4}, 0, 0);
  kit.Int(40, 94, -100000, 100000, 1, 0);
  kit.Install();
  select->notify = RecordSelect;
  // The select control notifies each change: it starts where neither write repeats its value.
  struct Case {
    const char* command;
    int32_t start;
    std::vector<int32_t> writes;
  } cases[] = {
      {":DEB:DRUM:CHAN3:ORAN RNG2", 0, {1, 2}},
      {":DEB:DRUM:CHAN2:OFFS -40", 0, {2, 1}},
      {":DEBUG:DRUMMEL:CHANNEL1:ORANGE SRNG1", 3, {1, 0}},
  };
  for (const Case& c : cases) {
    settings_test::SetI(select, c.start);
    Settle();
    SelectWrites().clear();
    Internal(c.command);
    EXPECT_EQ(Error(), 0) << c.command;
    Settle();
    EXPECT_EQ(SelectWrites(), c.writes) << c.command;
  }
  EXPECT_EQ(V(range), 4);
  EXPECT_EQ(GetControlInt(40, 94), -40);
  EXPECT_EQ(Ask(":DEB:DRUM:CHAN1:ORAN?"), "SRNG1");
  EXPECT_EQ(Ask(":DEB:DRUM:CHAN2:OFFS? DEC"), "-40");
  UseModel(kTwoChannelModel);
  settings_test::SetI(select, 0);
  Settle();
  SelectWrites().clear();
  Internal(":DEB:DRUM:CHAN1:ORAN RNG2");
  Settle();
  EXPECT_EQ(SelectWrites(), (std::vector<int32_t>{1, 0}));
}

// The converters' item-addressed registers: each item reaches its own control.
TEST_F(ServiceCommands, ConverterItemsReachTheirOwnRegisters) {
  settings_test::Kit kit;
  for (int32_t id : {130, 136, 137, 139, 140, 141, 142, 143, 144, 145, 146, 155, 156, 157, 158})
    kit.Int(40, id, -100000, 100000, 1, 0);
  for (int32_t id : {147, 149, 150, 151, 152, 153, 154}) kit.OneOfN(40, id, {0, 1}, 0, 0);
  kit.Install();
  ExpectWrites({
      {":DEB:SAR:OPER:TIM:BLOC ALLB", 130, 8}, {":DEB:SAR:OPER:TIM:BLOC 3", 130, 3},
      {":DEB:SAR:OPER:GAIN:GGLO 12", 137, 12}, {":DEB:SAR:OPER:CONT:VDAC 9", 145, 9},
      {":DEB:SAR:OPER:CONF:VFAS ON", 154, 1},  {":DEB:SAR:OPER:CONF:MGA1 ON", 152, 1},
      {":DEB:SAR:OPER:CONF:MGA1 OFF", 152, 0}, {":DEB:SAR:OPER:POW:DPOR 1", 141, 1},
      {":DEB:SAR:OPER:ITES:IBIT0 1", 158, 1},  {":DEB:SAR:OPER:IDLETEST:IDLEBIT3 1", 155, 1},
  });
  EXPECT_EQ(Ask(":DEB:SAR:OPER:CONF:VFAS?"), "1");
  EXPECT_EQ(Ask(":DEB:SAR:OPER:GAIN:GGLO? HEX,1"), "#HC");
  EXPECT_EQ(Ask(":DEB:SAR:OPER:TEST:STES?"), "");
}

// The board's channel switches: a set selects the channel anew, a query only selects it; the
// references, loop counts and the trigger registers reach their own controls.
TEST_F(ServiceCommands, BoardCommandsReachTheirControls) {
  settings_test::Kit kit;
  sControl* select = kit.OneOfN(40, 71, {0, 1, 2, 3}, 0, 0);
  sControl* impedance = kit.OneOfN(40, 90, {0, 1}, 1, 1);
  sControl* range = kit.OneOfN(40, 93, {0, 1, 2, 3, 4, 5}, 3, 0);
  for (int32_t id : {11, 12, 17, 37, 38, 116, 119}) kit.Int(40, id, -100000, 100000, 1, 0);
  kit.Install();
  select->notify = RecordSelect;
  settings_test::SetI(select, 0);
  Settle();
  SelectWrites().clear();
  Internal(":DEB:ACQ:CHAN2:IMP FIFT");
  EXPECT_EQ(Error(), 0);
  Settle();
  EXPECT_EQ(SelectWrites(), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(V(impedance), 0);
  SelectWrites().clear();
  EXPECT_EQ(Ask(":DEB:ACQ:CHAN2:IMP?"), "FIFT");
  EXPECT_EQ(SelectWrites(), std::vector<int32_t>{}) << "channel 2 was selected already";
  EXPECT_EQ(Ask(":DEB:ACQ:CHAN1:ORAN?"), "LOW");
  EXPECT_EQ(V(select), 0);
  settings_test::SetI(range, 5);
  Settle();
  EXPECT_EQ(Ask(":DEB:ACQ:CHAN1:ORAN?"), "") << "a value outside the names";
  ExpectWrites({
      {":DEB:ACQ:REF:SAR2 100", 116, 100},
      {":DEB:ACQ:REF:PLLR 7", 119, 7},
      {":DEB:ANAL:LINE 4", 12, 4},
      {":DEB:ANAL:DHIST 6", 17, 6},
      {":DEB:TRIG:POKE 12,200", 38, 200},
  });
  EXPECT_EQ(GetControlInt(40, 37), 12);
  Internal(":DEB:ANAL:RRAT 5");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Ask(":DEB:ANAL:RRAT?"), "");
  EXPECT_EQ(Ask(":DEB:ACQ:MEAS:COMP?"), "");
  EXPECT_EQ(Ask(":DEB:TRIG:PEEK? 12,HEX,2"), "#HC8");
}

// Host and memory-hardware access writes the block, its operation, the target, the address (and
// the data and count) into the family's controls, then executes.
TEST_F(ServiceCommands, HostAndMemoryHardwareAccessWritesTheFamilysControlsInOrder) {
  settings_test::Kit kit;
  for (int32_t id : {1, 2, 3, 4, 5, 6, 7, 9, 21}) kit.Int(40, id, -1000000, 1000000, 1, 0);
  kit.Momentary(40, 10);
  kit.Install();
  settings_test::Notifies().clear();
  settings_test::SetI(FindControl(40, 7), 0xBEEF);
  EXPECT_EQ(Ask(":DEB:MMHW:PEEK:TERRAZO? 256,HEX,4"), "#HBEEF");
  EXPECT_EQ(Error(), 0);
  struct Want {
    int32_t id;
    int32_t value;
  };
  for (const Want& w : {Want{1, 1}, Want{3, 0}, Want{9, 2}, Want{5, 256}})
    EXPECT_EQ(GetControlInt(40, w.id), w.value) << "(40, " << w.id << ")";
  EXPECT_EQ(settings_test::CountNotifies(40, 10), 1) << "executed once";
  Internal(":DEB:HOST:BPOKE:MEM_32_BIT 4096,7,16");
  EXPECT_EQ(Error(), 0);
  Settle();
  for (const Want& w : {Want{1, 0}, Want{2, 2}, Want{9, 1}, Want{4, 4096}, Want{6, 7}, Want{21, 16}})
    EXPECT_EQ(GetControlInt(40, w.id), w.value) << "(40, " << w.id << ")";
  Internal(":DEB:HOST:BPOKE:MEM_32_BIT 4096,7,0");
  EXPECT_EQ(Error(), -222) << "a block of nothing";
}

TEST_F(ServiceCommands, OstrelChipCommandsWriteTheChipsControls) {
  settings_test::Kit kit;
  for (int32_t id : {97, 107, 108, 109, 113, 114}) kit.Int(40, id, -10000000, 10000000, 1, 0);
  sControl* file = kit.Text(40, 115, 64, kFileNameCharacters);
  kit.Momentary(40, 116);
  kit.Install();
  ExpectWrites({
      {":DEB:OST:NDEC 0,10", 108, 5},
      {":DEB:OST:NDEC 2,3", 108, -1},
      {":DEB:OST:MD 3,12", 109, 12},
      {":DEB:OST:TWO 1,1", 107, 1},
  });
  settings_test::Notifies().clear();
  root.WriteFile("drives/c/scope/data/keep.txt", "user data");
  Internal(":DEB:OST:ACQ 1,\"C:\\scope\\data\\raw.txt\"");
  EXPECT_EQ(Error(), 0);
  Settle();
  EXPECT_EQ(GetControlInt(40, 97), 1);
  EXPECT_EQ(GetControlInt(40, 113), 1000000);
  EXPECT_EQ(GetControlInt(40, 114), 0);
  EXPECT_STREQ(file->value->text.buffer, "C:\\scope\\data\\raw.txt");
  EXPECT_EQ(settings_test::CountNotifies(40, 116), 1);
  for (const char* refused : {":DEB:OST:NDEC 4,10", ":DEB:OST:ACQ 0,\"..\\..\\x.txt\"",
                              ":DEB:OST:ACQ 0,\"\""}) {
    Internal(refused);
    EXPECT_EQ(Error(), -224) << refused;
  }
}

TEST_F(ServiceCommands, AnEventRaisedByNumberReachesTheSessionsStatus) {
  Internal(":TER?");  // clears the trigger event
  Internal(":DEB:ERR EVEN,296");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Ask(":TER?"), "+1");
  Internal(":DEB:ERR EVEN,TRIG");
  EXPECT_EQ(Ask(":TER?"), "+1") << "a keyword raises the event of its name";
  // The code is the sessions' own event code (-11 queues -222 "Data out of range").
  Internal(":DEB:ERR ERR,-11,\"from the test\"");
  EXPECT_EQ(Ask(":SYST:ERR? STR"), "-222,\"Data out of range;from the test\"");
}

TEST_F(ServiceCommands, TheCustomModeShowsTheTestTextInEachListedMessage) {
  Shown().clear();
  Internal(":DEB:ERR CUST,0");
  EXPECT_EQ(Error(), 0);
  const std::vector<int32_t> listed = {43, 23, 27, 105, 78, 127, 25, 39, 143, 141, 8, 28, 31,
                                       124, 45, 82, 24, 22, 29, 29, 77, 42, 112, 43, 44};
  EXPECT_EQ(Shown(), listed);
}

TEST_F(ServiceCommands, TheTimebaseCountsAreMeasuredEachTimeTheyAreAsked) {
  settings_test::Kit kit;
  kit.Momentary(40, 128);
  kit.Int(40, 124, 0, 100000, 1, 417);
  kit.Int(40, 125, 0, 100000, 1, 9);
  kit.Install();
  settings_test::Notifies().clear();
  EXPECT_NE(Ask(":DEB:TIM:VELM:INTER?").find("417"), std::string::npos);
  EXPECT_NE(Ask(":DEB:TIM:VELM:OSC?").find("9"), std::string::npos);
  EXPECT_EQ(settings_test::CountNotifies(40, 128), 2);
}

TEST_F(ServiceCommands, PlaceholdersAnswerEmptyAndAcceptTheirParameter) {
  EXPECT_EQ(Ask(":DEB:SPE?"), "");
  EXPECT_EQ(Ask(":DEB:DIAL:MULT?"), "");
  Internal(":DEB:MARK CHAN2");
  EXPECT_EQ(Error(), 0);
}

// Peeks and pokes with the internal mode from the command line: a variable of the program reads
// and writes by its address; an address outside the accessible mappings is refused and nothing
// is read or written.
TEST_F(ServiceCommands, PeeksAndPokesReachOnlyTheProcesssAccessibleMemory) {
  InternalMode(true, false);
  static volatile int32_t variable = 123456;
  static volatile double number = 2.5;
  EXPECT_EQ(Ask(":PEKL? " + Address(const_cast<int32_t*>(&variable))), "123456");
  EXPECT_EQ(Ask(":PEKD? " + Address(const_cast<double*>(&number))), "2.50000000000000e+00");
  Internal(":POKL " + Address(const_cast<int32_t*>(&variable)) + ",-7");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(variable, -7);

  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  void* guard = ::mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  void* freed = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  void* readOnly = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(guard, MAP_FAILED);
  ASSERT_NE(freed, MAP_FAILED);
  ASSERT_NE(readOnly, MAP_FAILED);
  ::munmap(freed, page);
  *static_cast<uint32_t*>(readOnly) = 42;
  ::mprotect(readOnly, page, PROT_READ);
  struct Case {
    std::string command;
    int error;
  } cases[] = {
      {":PEKL? 0", -222},
      {":PEKW? " + Address(guard), -222},
      {":PEKL? " + Address(freed), -222},
      {":POKL " + Address(readOnly) + ",1", -222},
      {":PEKL? -1", -222},
      {":PEKL? 1.5", -222},
      // The last word of a mapping read as eight bytes runs past it.
      {":PEKD? " + Address(static_cast<char*>(readOnly) + page - 4), -222},
      {":BPEK? " + Address(readOnly) + ",65537", -222},
      {":BPEK? " + Address(readOnly) + ",0", -222},
  };
  for (const Case& c : cases) {
    Internal(c.command);
    EXPECT_EQ(Error(), c.error) << c.command;
  }
  EXPECT_EQ(*static_cast<uint32_t*>(readOnly), 42u);
  EXPECT_EQ(Ask(":PEKL? " + Address(readOnly)), "42") << "a read-only mapping reads";
  ::munmap(guard, page);
  ::munmap(readOnly, page);
}

TEST_F(ServiceCommands, MemoryCommandsAndCrashNeedTheInternalModeOfTheCommandLine) {
  static volatile int32_t variable = 5;
  const std::string address = Address(const_cast<int32_t*>(&variable));
  for (bool byMarker : {false, true}) {
    InternalMode(byMarker, byMarker);
    for (const std::string& command :
         {":PEKL? " + address, ":POKL " + address + ",9", std::string(":CRASH")}) {
      Internal(command);
      EXPECT_EQ(Error(), -113) << command << (byMarker ? " (marker)" : "");
    }
  }
  EXPECT_EQ(variable, 5);
}

// Switched off (the default) the service trees and the memory commands are undefined headers;
// the digital activity, a plain read, stays.
TEST_F(ServiceCommands, SwitchedOffTheyAreUndefined) {
  settings_test::Kit kit;
  kit.Int(40, 82, -100000, 100000, 1, 3);
  kit.Install();
  plat::config::Set(kServiceCommandsKey, "0");
  for (const char* command : {":DEB:DRUM:HTR 9", ":DEB:DRUM:HTR?", ":DEB:CONT 40,82,9",
                              ":SERV:TEB?", ":CAL:STAT?", ":BPAD 1", ":CRASH"}) {
    Internal(command);
    EXPECT_EQ(Error(), -113) << command;
  }
  Settle();
  EXPECT_EQ(GetControlInt(40, 82), 3);
  EXPECT_FALSE(CodeInfo(kDigitalActivityCode)->service) << "a plain read stays";
}

// The dialog opening only opens the screen's own dialogs: switched off it still answers, with
// its empty reply, and so do its two preferences.
TEST_F(ServiceCommands, SwitchedOffTheDialogOpeningStillAnswers) {
  plat::config::Set(kServiceCommandsKey, "0");
  EXPECT_EQ(Ask(":DEB:DIAL?"), "");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Ask(":DEBug:DIALog:MULTiple?"), "");
  EXPECT_EQ(Error(), 0);
  // (Without a view there is no dialog to open: the command is still known.)
  Internal(":DEB:DIAL NONE");
  EXPECT_NE(Error(), -113);
}

}  // namespace service_commands_test
