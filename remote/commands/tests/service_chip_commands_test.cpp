// The service commands that reach the board's chips through the family's service operations and
// the application: the memory controllers' registers, peeks and pokes with the words the family
// receives, a converter chip's shift register written from its bit text, the front ends'
// calibration, and the serial number and computer name of the service mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/acq_if.h"
#include "acquisition/acq_service.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "platform/os/config.h"
#include "remote/commands/command_stubs.h"
#include "remote/commands/instrument_neighbours.h"
#include "remote/commands/tests/setting_commands_fixture.h"
#include "remote/lang/pxl_parser.h"
#include "remote/reply.h"

namespace service_chip_commands_test {

// One call of a family's service operation: its slot and its words after the context, a header
// values word read as the controller and register it points at.
struct sCall {
  int32_t slot;
  std::vector<intptr_t> words;
  // Compares the slot and all words, which lets a whole list of calls be checked with one
  // EXPECT_EQ.
  bool operator==(const sCall&) const = default;
};

constexpr intptr_t kFamilyStatusBusy = 0xFFDE;  // -34 in the low 16 bits

// Takes the place of the family's interface. Its overrides log the call first and then return the
// preset answer, so a refused call still appears in the list; the query forms also write a fixed
// text and the block reads hand back made-up bytes.
class cRecordingAcqIF : public cAcqIF {
 public:
  std::vector<sCall> calls;
  // Status returned by the operations below: 0 lets the command succeed, and a test presets
  // another value to play a refusal.
  uint32_t answer = 0;

  // The word is really a pointer to 16-bit values, the controller at index 0 and the register at
  // index 1. Copying the numbers out during the call keeps the log free of pointers into the
  // caller's memory.
  static intptr_t Header(intptr_t word, int32_t n) {
    return reinterpret_cast<const int16_t*>(word)[n];
  }
  // The context word carries the parser and the slot word the address of a text pointer; both must
  // be cast back to those types. The text is added only if BeginQueryReply accepts the query, but
  // the status is returned either way.
  uint32_t Reply(intptr_t context, intptr_t slot, const char* text) {
    auto* c = reinterpret_cast<sPxlParser*>(context);
    if (BeginQueryReply(reinterpret_cast<const char**>(slot), c)) AppendToReply(c, text);
    return answer;
  }
  // Hands back `count` bytes 'a', 'b', ... as a family's block read does.
  void Fill(intptr_t block, intptr_t count) {
    bytes.clear();
    for (intptr_t i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>('a' + i));
    auto* reply = reinterpret_cast<sServiceBlockReply*>(block);
    // Taken only after the loop, because growing the vector may move its storage and leave an
    // earlier pointer dangling.
    reply->data = bytes.data();
    reply->length = static_cast<uint32_t>(bytes.size());
  }
  // Backs the pointer handed out by Fill. It is a member so that the bytes outlive the call, and
  // they stay valid until the next block read.
  std::vector<uint8_t> bytes;

  uint32_t ServiceCmd11(intptr_t, intptr_t h, intptr_t v, intptr_t given, intptr_t) override {
    calls.push_back({11, {Header(h, 0), Header(h, 1), v, given}});
    return answer;
  }
  uint32_t ServiceCmd12(intptr_t c, intptr_t h, intptr_t slot) override {
    calls.push_back({12, {Header(h, 0), Header(h, 1)}});
    return Reply(c, slot, "77");
  }
  // From here to operation 16 only the controller is taken from the header word, since the address
  // arrives as a parameter of its own.
  uint32_t ServiceCmd13(intptr_t, intptr_t h, intptr_t a, intptr_t d) override {
    calls.push_back({13, {Header(h, 0), a, d}});
    return answer;
  }
  uint32_t ServiceCmd14(intptr_t c, intptr_t h, intptr_t a, intptr_t slot) override {
    calls.push_back({14, {Header(h, 0), a}});
    return Reply(c, slot, "5");
  }
  uint32_t ServiceCmd15(intptr_t, intptr_t h, intptr_t a, intptr_t d, intptr_t n) override {
    calls.push_back({15, {Header(h, 0), a, d, n}});
    return answer;
  }
  uint32_t ServiceCmd16(intptr_t, intptr_t h, intptr_t a, intptr_t n, intptr_t block) override {
    calls.push_back({16, {Header(h, 0), a, n}});
    Fill(block, n);
    return answer;
  }
  // Operations 17 to 20 get no header word: the OPER forms name no controller, so the log starts
  // with the address.
  uint32_t ServiceCmd17(intptr_t c, intptr_t a, intptr_t slot) override {
    calls.push_back({17, {a}});
    return Reply(c, slot, "9");
  }
  uint32_t ServiceCmd18(intptr_t, intptr_t a, intptr_t d) override {
    calls.push_back({18, {a, d}});
    return answer;
  }
  uint32_t ServiceCmd19(intptr_t, intptr_t a, intptr_t n, intptr_t block) override {
    calls.push_back({19, {a, n}});
    Fill(block, n);
    return answer;
  }
  uint32_t ServiceCmd20(intptr_t, intptr_t a, intptr_t d, intptr_t n) override {
    calls.push_back({20, {a, d, n}});
    return answer;
  }
};

struct sBoardLog {
  std::vector<std::string> events;
  // Only the last register written is kept, index 0 being position 0.
  std::vector<uint8_t> bits;
  int32_t chains = 4;      // chains 0-3 exist
  size_t chainLength = 8;  // bits each
};
// The board double is handed over by unique_ptr and the tests keep no pointer to it, so its log
// lives outside the object. Being static it survives from test to test, and SetUp has to reset it.
sBoardLog& Log() {
  static sBoardLog log;
  return log;
}

class cRecordingBoard : public cInstrumentCommandNeighbours {
 public:
  eRegisterWrite WriteConverterRegister(int32_t chip, int32_t chain,
                                        const std::vector<uint8_t>& bits) override {
    // Refusals return before anything is logged, so an empty event list shows that no register was
    // written. The chip number is not checked here; a bad one has to be stopped by the command.
    if (chain < 0 || chain >= Log().chains) return kNoSuchRegister;
    if (bits.size() > Log().chainLength) return kBitsTooLong;
    Log().events.push_back("register " + std::to_string(chip) + "," + std::to_string(chain));
    Log().bits = bits;
    return kRegisterWritten;
  }
  // No file is opened. The path is logged as received, so a test sees the exact text the command
  // passed on.
  bool StoreConverterRegisters(int32_t chip, const std::string& path) override {
    Log().events.push_back("store " + std::to_string(chip) + " " + path);
    return true;
  }
  bool LoadConverterRegisters(int32_t chip, const std::string& path) override {
    Log().events.push_back("load " + std::to_string(chip) + " " + path);
    return true;
  }
  // The "front-end" prefix is what tells these events from the converter's, whose store and load
  // take the same kinds of arguments.
  bool StoreFrontEndRegisters(int32_t channel, const std::string& path) override {
    Log().events.push_back("front-end store " + std::to_string(channel) + " " + path);
    return true;
  }
  bool LoadFrontEndRegisters(int32_t channel, const std::string& path) override {
    Log().events.push_back("front-end load " + std::to_string(channel) + " " + path);
    return true;
  }
  // std::to_string writes six decimals, so 1E6 is logged as "1000000.000000".
  bool MeasureConverterBits(int32_t chip, double frequency, float* bits) override {
    Log().events.push_back("bits " + std::to_string(chip) + " " + std::to_string(frequency));
    *bits = 7.25f;
    return true;
  }
  bool DebugConverterBits(int32_t chip, double) override {
    Log().events.push_back("debug " + std::to_string(chip));
    return true;
  }
  // The return value says that the test ran and *passed gives its verdict. Chip 2 fails, so both
  // reply texts can be provoked. Unlike the calibration below, this run leaves no event.
  bool RunConverterSliceTest(int32_t chip, bool* passed) override {
    *passed = chip != 2;
    return true;
  }
  bool PowerConverters(int32_t flag) override {
    Log().events.push_back("power " + std::to_string(flag));
    return true;
  }
  bool CalibrateConverter(int32_t chip, bool* passed) override {
    Log().events.push_back("cal " + std::to_string(chip));
    *passed = chip != 2;
    return true;
  }
  void InitMemoryControllers() override { Log().events.push_back("init"); }
  void UninitMemoryControllers() override { Log().events.push_back("uninit"); }
  void CalibrateFrontEnd(int32_t channel) override {
    Log().events.push_back("calibrate " + std::to_string(channel));
  }
};

class ServiceChipCommands : public setting_test::SettingCommands {
 protected:
  void SetUp() override {
    SettingCommands::SetUp();
    // With this key at 0 the service headers are undefined and no command would reach the doubles.
    plat::config::Set(kServiceCommandsKey, "1");
    saved_ = g_pAcqIF;
    // The global only borrows the fixture's member, so TearDown must put the old pointer back
    // before the fixture is destroyed.
    g_pAcqIF = &acqIF_;
    savedSwitches_ = g_CmdSwitches;
    Log() = sBoardLog{};
    InstallInstrumentCommandNeighbours(std::make_unique<cRecordingBoard>());
  }
  // Undoes SetUp while the base fixture is still up: the board double goes first, then the
  // switches, the interface pointer and the configuration key.
  void TearDown() override {
    InstallInstrumentCommandNeighbours(nullptr);
    g_CmdSwitches = savedSwitches_;
    g_pAcqIF = saved_;
    plat::config::Set(kServiceCommandsKey, "0");
    SettingCommands::TearDown();
  }
  cRecordingAcqIF acqIF_;

 private:
  cAcqIF* saved_ = nullptr;
  sCmdSwitches savedSwitches_;
};

// Each memory-controller command reaches its service operation with the controller and register
// of its header and its parameters; the replies are the family's.
TEST_F(ServiceChipCommands, MemoryControllerCommandsReachTheFamilysOperations) {
  // Controllers are numbered from zero: CHAN2, CHAN3 and CHAN4 are 1, 2 and 3, QUILLONA1 is 0,
  // QUILLOND1 is 4 and DIGITAL2 is 5.
  struct Case {
    const char* command;
    sCall call;
    std::string reply;
  } cases[] = {
      {":DEB:QUIL:CHAN3:ACQ_CONFIG 17", {11, {2, 124, 17, 1}}, ""},
      {":DEBUG:QUILLON:DIGITAL2:WAIT 3", {11, {5, 165, 3, 1}}, ""},
      {":DEB:QUIL:QUILLONA1:CHIP_ID?", {12, {0, 182}}, "77"},
      {":DEB:QUIL:CHAN2:POKE 64,255", {13, {1, 64, 255}}, ""},
      {":DEB:QUIL:QUILLOND1:PEEK? 12", {14, {4, 12}}, "5"},
      {":DEB:QUIL:CHAN4:BPOK 256,7,3", {15, {3, 256, 7, 3}}, ""},
      {":DEB:QUIL:CHAN4:BPE? 256,3", {16, {3, 256, 3}}, "#13abc"},
      {":DEB:QUIL:OPER:PEEK? 40", {17, {40}}, "9"},
      {":DEB:QUIL:OPER:POKE 40,1", {18, {40, 1}}, ""},
      {":DEB:QUIL:OPER:BPE? 8,2", {19, {8, 2}}, "#12ab"},
      {":DEB:QUIL:OPER:BPOK 8,0,2", {20, {8, 0, 2}}, ""},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so the comparison below demands exactly one call and not merely a
    // matching one among several.
    acqIF_.calls.clear();
    // Block replies use the IEEE 488.2 definite-length form: in "#13abc" the 1 says one length
    // digit follows, the 3 is the length, and abc are the bytes from Fill.
    EXPECT_EQ(Ask(c.command), c.reply) << c.command;
    EXPECT_EQ(Error(), 0) << c.command;
    EXPECT_EQ(acqIF_.calls, std::vector<sCall>{c.call}) << c.command;
  }
  // 0xFFDE is 65536 - 34, which reads as -34 in a signed 16-bit word. The call does reach the
  // family this time, and its status has to surface as an error.
  acqIF_.answer = kFamilyStatusBusy;
  Internal(":DEB:QUIL:CHAN1:POKE 1,2");
  EXPECT_NE(Error(), 0) << "the family's refusal is the command's";
}

// A block of nothing, or a block read longer than a reply carries, never reaches the family.
TEST_F(ServiceChipCommands, BlocksOfNothingOrTooLongAreRefused) {
  for (const char* command :
       {":DEB:QUIL:CHAN1:BPOK 0,1,0", ":DEB:QUIL:CHAN1:BPOK 0,1,-4", ":DEB:QUIL:CHAN1:BPE? 0,0",
        ":DEB:QUIL:OPER:BPOK 0,1,0", ":DEB:QUIL:OPER:BPE? 0,0", ":DEB:QUIL:OPER:BPE? 0,65537"}) {
    acqIF_.calls.clear();
    Internal(command);
    EXPECT_EQ(Error(), -222) << command;
    // The double accepts every count, so an empty list proves that the command checked the count
    // before calling.
    EXPECT_TRUE(acqIF_.calls.empty()) << command;
  }
}

TEST_F(ServiceChipCommands, MemoryControllersAreInitialisedAndTakenOutOfService) {
  for (const char* command : {":DEB:QUIL:INIT", ":SERV:INITQUILLONS", ":DEB:QUIL:UNI"}) {
    Internal(command);
    EXPECT_EQ(Error(), 0) << command;
  }
  // Two different headers lead to the same initialisation, hence "init" twice.
  EXPECT_EQ(Log().events, (std::vector<std::string>{"init", "init", "uninit"}));
}

// The bit text's first character is the register's highest position.
TEST_F(ServiceChipCommands, AConverterRegisterIsWrittenFromItsBitText) {
  struct Case {
    const char* command;
    // "110" becomes {0, 1, 1} because its last character is position 0; "101" reads the same both
    // ways and cannot show the order. In "1x" the x counts as 0, giving {0, 1}.
    std::vector<uint8_t> bits;  // by position
  } cases[] = {
      {":DEB:OST:REG 0,2,\"101\"", {1, 0, 1}},
      {":DEB:OST:REG 3,1,\"110\"", {0, 1, 1}},
      {":DEB:OST:REG 1,0,\"1x\"", {0, 1}},
  };
  for (const Case& c : cases) {
    Internal(c.command);
    EXPECT_EQ(Error(), 0) << c.command;
    EXPECT_EQ(Log().bits, c.bits) << c.command;
  }
  EXPECT_EQ(Log().events.front(), "register 0,2");
  Log().events.clear();
  // Chips 4 and -1 must be caught by the command, as the double would accept them. Chain 4 and the
  // nine bits are beyond the double's four chains of eight; all four cases end in the same error.
  for (const char* refused : {":DEB:OST:REG 4,0,\"1\"", ":DEB:OST:REG -1,0,\"1\"",
                              ":DEB:OST:REG 0,4,\"1\"", ":DEB:OST:REG 0,0,\"111111111\""}) {
    Internal(refused);
    EXPECT_EQ(Error(), -224) << refused;
  }
  EXPECT_TRUE(Log().events.empty());
}

// The chips' register files (the converter's, and the Pellow rows' front-end chip's) and
// calibration-manager runs: chips outside 0-3 and files outside
// the user's folders are refused before anything runs.
TEST_F(ServiceChipCommands, ConverterChipRunsAndRegisterFilesReachTheChip) {
  EXPECT_EQ(Ask(":DEB:OST:EFF? 1,1E6"), "7.250000");
  EXPECT_EQ(Ask(":DEB:OST:SLIC? 1"), "Slice Test OK");
  EXPECT_EQ(Ask(":DEB:OST:SLIC? 2"), "Failed Slice Test");
  for (const char* command :
       {":DEB:OST:DEBEFF 3,2E6", ":DEB:OST:STOR 0,\"C:\\scope\\data\\regs.txt\"",
        ":DEB:PEL:LOAD 2,\"C:\\scope\\data\\regs.txt\"",
        ":DEB:PEL:STOR 3,\"C:\\scope\\data\\fe.txt\""}) {
    Internal(command);
    EXPECT_EQ(Error(), 0) << command;
  }
  // The two slice tests ran as well but are absent here, since their double logs nothing.
  EXPECT_EQ(Log().events, (std::vector<std::string>{"bits 1 1000000.000000", "debug 3",
                                                    "store 0 C:\\scope\\data\\regs.txt",
                                                    "front-end load 2 C:\\scope\\data\\regs.txt",
                                                    "front-end store 3 C:\\scope\\data\\fe.txt"}))
      << "the Pellow rows reach the input's front-end chip, not the converter";
  Log().events.clear();
  // Each case has a single fault: the LOAD has an acceptable path but chip 4, while the two STOR
  // commands have a valid number but a path that climbs out of the folders or is empty.
  for (const char* refused : {":DEB:OST:EFF? 4,1E6", ":DEB:OST:SLIC? -1", ":DEB:OST:DEBEFF 9,1E6",
                              ":DEB:OST:LOAD 4,\"C:\\scope\\data\\regs.txt\"",
                              ":DEB:OST:STOR 0,\"..\\..\\etc\\x\"", ":DEB:PEL:STOR 0,\"\""}) {
    Internal(refused);
    EXPECT_EQ(Error(), -224) << refused;
  }
  EXPECT_TRUE(Log().events.empty());
}

// The converters' power switch passes its flag on; the calibration query answers the chip's
// verdict, and a chip outside 0-3 runs nothing.
TEST_F(ServiceChipCommands, ConverterPowerAndCalibrationReachTheBoard) {
  Log().events.clear();
  const struct {
    const char* query;
    const char* reply;
  } queries[] = {{":DEB:OST:CAL? 1", "Ostrel Cal OK"}, {":DEBUG:OSTREL:CAL? 2", "Failed Cal"}};
  // The double fails chip 2 only, which yields the second text.
  for (const auto& q : queries) EXPECT_EQ(Ask(q.query), q.reply) << q.query;
  for (const char* command : {":DEB:OST:POW 0", ":DEBUG:OSTREL:POWER 1"}) {
    Internal(command);
    EXPECT_EQ(Error(), 0) << command;
  }
  EXPECT_EQ(Log().events, (std::vector<std::string>{"cal 1", "cal 2", "power 0", "power 1"}));
  Log().events.clear();
  for (const char* refused : {":DEB:OST:CAL? 4", ":DEB:OST:CAL? -1"}) {
    // A refused query must leave its reply empty as well as queue the error; a verdict text here
    // would mean the calibration was answered without a chip.
    EXPECT_EQ(Ask(refused), "") << refused;
    EXPECT_EQ(Error(), -224) << refused;
  }
  EXPECT_TRUE(Log().events.empty());
}

TEST_F(ServiceChipCommands, FrontEndCalibrationRunsTheChannelOrEveryChannelInTurn) {
  Internal(":DEB:DRUM:ACAL CHAN3");
  EXPECT_EQ(Error(), 0);
  Internal(":DEB:DRUM:ACAL");
  EXPECT_EQ(Error(), 0);
  // CHAN3 gives the first entry, channel 2 counted from zero. The command without a parameter adds
  // the other four, 0 to 3 in ascending order.
  EXPECT_EQ(Log().events, (std::vector<std::string>{"calibrate 2", "calibrate 0", "calibrate 1",
                                                    "calibrate 2", "calibrate 3"}));
}

// Outside the service mode the serial number and the computer name are undefined headers.
TEST_F(ServiceChipCommands, SerialNumberAndComputerNameNeedTheServiceMode) {
  // The configuration key is still 1 from SetUp, so this switch is a second, separate condition
  // for these headers. TearDown restores it.
  g_CmdSwitches.serviceMode = 0;
  for (const char* command :
       {":SERV:SER \"AB123\"", ":SERV:SER?", ":SERV:MACHINEN?", ":SERV:MACHINEN \"bench\""}) {
    Internal(command);
    EXPECT_EQ(Error(), -113) << command;
  }
  g_CmdSwitches.serviceMode = 1;
  char name[32] = {};
  // The expected name comes from the instrument information itself, so the check holds whatever
  // the machine is called.
  EXPECT_EQ(Ask(":SERVICE:MACHINENAME?"), g_InstrumentInfo.GetComputerName(name));
  EXPECT_EQ(Error(), 0);
}

}  // namespace service_chip_commands_test
