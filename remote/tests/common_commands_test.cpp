// The common commands, the root status-register commands and the header options, run as
// internal command strings and from a LAN client, and the internal strings' own rules.
#include <gtest/gtest.h>

#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "remote/remote_support.h"
#include "remote/tests/remote_test_support.h"

namespace remote_test {
namespace {

using lan_test::Client;

class CommonCommands : public RemoteTest {
 protected:
  void SetUp() override {
    RemoteTest::SetUp();
    ASSERT_EQ(Start(), 0);
    Internal("*CLS");
  }
  // The number that starts the internal session's oldest error.
  static int ErrorNumber() { return std::stoi(Internal(":SYST:ERR? STR")); }
};

// Every register and enable query answers in NR1, with its sign; the texts and flags answer
// unsigned; the error query answers the number alone unless STRing asks for the text.
TEST_F(CommonCommands, EveryReplyTakesItsForm) {
  struct Case {
    const char* command;
    const char* reply;
  } cases[] = {
      {"*ESE 36;*ESE?", "+36\n"},
      {"*ESR?", "+0\n"},
      {"*SRE?", "+0\n"},                  // the internal string stream keeps no status byte
      {"*STB?", "+0\n"},
      {"*OPC?", "1\n"},
      {"*OPT?", "0\n"},                   // no options fitted
      {"*PSC 0;*PSC?", "+0\n"},
      {"*PSC ON;*PSC?", "+1\n"},
      {":OPEE 12;:OPEE?", "+12\n"},
      {":OPER?", "+0\n"},
      {":UEE 3;:UEE?", "+3\n"},
      {":UER?", "+0\n"},
      {":OVLE 15;:OVLE?", "+15\n"},
      {":OVLR?", "+0\n"},
      {":MTEE 1;:MTEE?", "+1\n"},
      {":MTER?", "+0\n"},
      {":ATEE 1;:ATEE?", "+1\n"},
      {":TEER 1;:TEER?", "+1\n"},
      {":TER?", "+0\n"},
      {":ADER?", "+0\n"},
      {":AER?", "+0\n"},
      {":STAT? CLOC", "0\n"},              // never displayed
      {":STAT? MSP", "0\n"},
      {":ATER?", "0\n"},
      {":SYST:HEAD?;LONG?", "0;0\n"},
      {":SYST:ERR?", "0\n"},
      {":SYST:ERR? NUMB", "0\n"},
      {":SYST:ERR? STR", "0,\"No error\"\n"},
      {"*ESE 256;:SYST:ERR?", "-222\n"},
      {"*ESE 256;:SYST:ERR? NUMBER", "-222\n"},
      {"*ESE 256;:SYST:ERR? STRING", "-222,\"Data out of range\"\n"},
      {":SYST:HEAD ON;:TER?", ":TER +0\n"},
      {":SYST:HEAD ON;LONG ON;:TER?", ":TEREGISTER +0\n"},
      {":SYST:HEAD ON;*ESE?", "+36\n"},     // common commands have no header
  };
  for (const Case& c : cases) EXPECT_EQ(Internal(c.command), c.reply) << c.command;
  EXPECT_EQ(ErrorNumber(), 0);
}

TEST_F(CommonCommands, IdentificationNamesMakerModelSerialRevisionAndOptions) {
  const std::string expected = std::string("Corvane Technologies,") +
                               g_InstrumentInfo.GetModelName(true) + "," +
                               g_InstrumentInfo.GetSerialNumber() + ",A.03.60,0\n";
  EXPECT_EQ(Internal("*IDN?"), expected);
}

TEST_F(CommonCommands, OutOfRangeParametersAreRefusedBeforeAnythingChanges) {
  struct Case {
    const char* command;
    int error;
  } cases[] = {
      {"*ESE 256", -222}, {"*ESE -1", -222}, {"*SRE 256", -222},
      {"*RCL 10", -224},  {"*SAV -1", -224}, {":ACQ:MODE?", -113},
  };
  Internal("*ESE 4");
  for (const Case& c : cases) {
    Internal(c.command);
    EXPECT_EQ(ErrorNumber(), c.error) << c.command;
  }
  EXPECT_EQ(Internal("*ESE?"), "+4\n");
}

// The status byte and its enable mask live in the stream: a LAN client has them, the internal
// session's string stream has none.
TEST_F(CommonCommands, ServiceRequestEnableAndStatusByteOfALanClient) {
  Client c(SocketPort());
  struct Case {
    const char* send;
    const char* reply;
  } cases[] = {
      {"*SRE 255;*SRE?\n", "+191\n"},  // every bit but RQS
      {"*SRE 256;*SRE?\n", "+191\n"},  // refused, unchanged
      {"*CLS;*SRE 0;*ESE 1;*OPC;*STB?\n", "+32\n"},
      {"*STB?\n", "+32\n"},            // not cleared by reading
      {"*ESR?\n", "+1\n"},             // cleared by reading, and bit 5 with it
      {"*STB?;*ESR?\n", "+0;+0\n"},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(c.Send(k.send));
    EXPECT_EQ(c.ReadLine(), k.reply) << k.send;
  }
}

TEST_F(CommonCommands, OpcWaitsForAPendingOperation) {
  BeginPendingOperation();
  EXPECT_EQ(Internal("*OPC;*ESR?"), "+0\n");
  EndPendingOperation();
  EXPECT_EQ(Internal("*ESR?"), "+1\n");
  EXPECT_TRUE(OperationsComplete());
}

TEST_F(CommonCommands, TriggerEventIsReadOnceAndAlsoClearedInTheBusAndLanSessions) {
  Client c(SocketPort());
  ReportEvent(296);  // the first trigger of a run reaches every session
  ASSERT_TRUE(c.Send(":TER?;:TER?\n"));
  EXPECT_EQ(c.ReadLine(), "+1;+0\n");
  EXPECT_EQ(Internal(":TER?"), "+1\n");  // the internal session keeps its own
  EXPECT_EQ(Internal(":TER?"), "+0\n");
  ReportEvent(296);
  EXPECT_EQ(Internal(":TER?"), "+1\n");
  ASSERT_TRUE(c.Send(":TER?\n"));
  EXPECT_EQ(c.ReadLine(), "+0\n");
}

TEST_F(CommonCommands, ClsEmptiesTheErrorQueueOfEverySession) {
  Client c(SocketPort());
  ASSERT_TRUE(c.Send("*ESE 256;*OPC?\n"));
  ASSERT_EQ(c.ReadLine(), "1\n");
  Internal("*ESE 999");
  Internal("*CLS");
  EXPECT_EQ(ErrorNumber(), 0);
  ASSERT_TRUE(c.Send(":SYST:ERR? STR\n"));
  EXPECT_EQ(c.ReadLine(), "0,\"No error\"\n");
}

TEST_F(CommonCommands, AnInternalStringRunsEveryUnitAndItsReplyIsCutAt1023Characters) {
  struct Long : cRemoteNeighbours {
    std::string list = std::string(2000, 'X');
    const char* OptionList() override { return list.c_str(); }
  };
  InstallRemoteNeighbours(std::make_unique<Long>());
  const std::string reply = Internal("*OPT?");
  InstallRemoteNeighbours(nullptr);
  EXPECT_EQ(reply, std::string(kInternalCommandSize - 1, 'X'));
  EXPECT_EQ(Internal("*ESE 2;:OPEE 16;*ESE?;:OPEE?"), "+2;+16\n");
}

TEST_F(CommonCommands, AnInstrumentMessageInTheQueueReadsAsItsOnScreenText) {
  InitUserMessages();
  struct sCase {
    int32_t message;
    const char* reply;
  } cases[] = {
      {68, "68,\"Lumetra is not calibrated! Please perform calibration before making measurements.\"\n"},
      // The queue keeps no name for a message that takes one: its text without the name.
      {26, "26,\"This entry isn't valid. The control has been set to its default value.\"\n"},
  };
  for (const sCase& c : cases) {
    ReportEvent(c.message);
    EXPECT_EQ(Internal(":SYST:ERR? STRING"), c.reply);
  }
}

TEST_F(CommonCommands, TheErrorOfAFailingInternalCommandIsReadByItsNumber) {
  Internal("*ESE 300");
  EXPECT_EQ(Internal(":SYST:ERR? STRING;").rfind("-222,", 0), 0u);
  Internal("*ESE 3");
  EXPECT_EQ(Internal(":SYST:ERR? STRING;").rfind("0,", 0), 0u);
}

}  // namespace
}  // namespace remote_test
