// Whole program messages through a string stream and the test command tree.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "remote/lang/pxl_reporter.h"
#include "remote/lang/testing/test_tree.h"

namespace {

using pxl_testing::Session;
using Errors = std::vector<std::pair<int, std::string>>;
using Log = std::vector<std::string>;

struct MessageCase {
  const char* input;
  const char* reply;
  std::vector<int> errors;  // standard numbers, in queue order
  Log log;                  // what the handlers ran
};

void RunCases(const std::vector<MessageCase>& cases) {
  for (const MessageCase& c : cases) {
    Session s;
    EXPECT_EQ(s.Run(c.input), c.reply) << c.input;
    std::vector<int> numbers;
    for (auto& e : s.Errors()) numbers.push_back(e.first);
    EXPECT_EQ(numbers, c.errors) << c.input;
    EXPECT_EQ(s.state.log, c.log) << c.input;
  }
}

TEST(ParserHeaders, ShortAndLongKeywordsNumericSuffixesAndDefaults) {
  RunCases({
      {"ACQ:MODE ETIM\n", "", {}, {"ACQ:MODE[] E1"}},
      {"acquire:mode etime\n", "", {}, {"ACQ:MODE[] E1"}},
      {"ACQU:MODE ETIM\n", "", {-113}, {}},
      {"ACQUIREX:MODE ETIM\n", "", {-113}, {}},
      {"ACQ:MODE ETI\n", "", {-224}, {}},
      {":CHAN1:SCAL 2\n", "", {}, {"CHAN:SCAL[0] 2"}},
      {":CHANNEL1:SCALE 2\n", "", {}, {"CHAN:SCAL[0] 2"}},
      {":CHAN2:SCAL 2\n", "", {}, {"CHAN:SCAL[1] 2"}},
      {":CHAN5:SCAL 2\n", "", {-113}, {}},
      {"CHAN2 ON\n", "", {}, {"CHAN:DISP[1] B1"}},  // default node DISPlay
      {"CHAN2?\n", "0\n", {}, {"CHAN:DISP?[1]"}},
      {"CHAN3:DISP OFF\n", "", {}, {"CHAN:DISP[2] B0"}},
      {"SLOT3:VAL?\n", "+3\n", {}, {"SLOT:VAL?[3]"}},  // keyword standing for suffixes
      {"SLOT:VAL?\n", "+1\n", {}, {"SLOT:VAL?[1]"}},
      {"SLOT70000:VAL?\n", "", {-113}, {}},
      {"ACQ?\n", "", {-113}, {}},  // interior node without forms
      {"*IDN\n", "", {-113}, {}},  // no command form
      {"*FOO\n", "", {-113}, {}},
      {"ABCDEFGHIJKLM\n", "", {-112}, {}},
      {":DEEP:L1:L2:L3:L4:L5:L6:L7?\n", "0,1,2,3,4,5,6,7\n", {}, {"DEEP?[0,1,2,3,4,5,6,7]"}},
      // A ninth level is more than the header path holds: refused, nothing written past it.
      {":DEEP:L1:L2:L3:L4:L5:L6:L7:L8?\n", "", {-310}, {}},
  });
}

TEST(ParserHeaders, CompoundHeadersKeepTheirLevel) {
  RunCases({
      {":ACQ:MODE ETIM;AVER ON\n", "", {}, {"ACQ:MODE[] E1", "ACQ:AVER[] B1"}},
      {":ACQ:MODE ETIM;:AVER ON\n", "", {-113}, {"ACQ:MODE[] E1"}},
      {":ACQ:MODE ETIM;*CLS;AVER ON\n", "", {}, {"ACQ:MODE[] E1", "*CLS[]", "ACQ:AVER[] B1"}},
      {":ACQ:AVER:COUN 4;COUN 8\n", "", {}, {"ACQ:AVER:COUN[] 4", "ACQ:AVER:COUN[] 8"}},
      {":CHAN2:SCAL 1;OFFS 2\n", "", {}, {"CHAN:SCAL[1] 1", "CHAN:OFFS[1] 2"}},
      {";;\n", "", {}, {}},
      {"\n", "", {}, {}},
      {":ACQ:MODE ETIM\n:AVER ON\n",
       "",
       {-113},
       {"ACQ:MODE[] E1"}},  // a new message is at the root
      {":ACQ:MODE ETIM\nAVER ON\n", "", {-113}, {"ACQ:MODE[] E1"}},
  });
}

TEST(ParserResponses, QueriesShareOneResponseMessage) {
  RunCases({
      {"*IDN?;*IDN?\n",
       "VANTOR,TEST-TREE,0,1.00;VANTOR,TEST-TREE,0,1.00\n",
       {},
       {"*IDN?[]", "*IDN?[]"}},
      {":ACQ:MODE ETIM;MODE?;POIN?\n",
       "ETIM;+1000\n",
       {},
       {"ACQ:MODE[] E1", "ACQ:MODE?[]", "ACQ:POIN?[]"}},
      {"*IDN?\n*IDN?\n",
       "VANTOR,TEST-TREE,0,1.00\nVANTOR,TEST-TREE,0,1.00\n",
       {},
       {"*IDN?[]", "*IDN?[]"}},
      // An indefinite block ends the response: a later query of the message is refused.
      {":STR?;*IDN?\n", "#0abc\n", {-440}, {"STR?[]", "*IDN?[]"}},
      {":STR?\n*IDN?\n", "#0abc\nVANTOR,TEST-TREE,0,1.00\n", {}, {"STR?[]", "*IDN?[]"}},
      // The response of a message cut short by an error is still terminated.
      {"*IDN?;:FOO\n", "VANTOR,TEST-TREE,0,1.00\n", {-113}, {"*IDN?[]"}},
      {"*IDN?;:TEST:STAT -11\n",
       "VANTOR,TEST-TREE,0,1.00\n",
       {-222},
       {"*IDN?[]", "TEST:STAT[] -11"}},
      {"ACQ:POIN 0;POIN?\n", "+0\n", {}, {"ACQ:POIN[] 0", "ACQ:POIN?[]"}},
      {"ACQ:POIN -7;POIN?\n", "-7\n", {}, {"ACQ:POIN[] -7", "ACQ:POIN?[]"}},
  });
}

TEST(ParserErrors, CommandErrorsSkipTheMessageOtherErrorsTheUnit) {
  RunCases({
      {":FOO;*RST\n", "", {-113}, {}},
      {":FOO;*RST\n*WAI\n", "", {-113}, {"*WAI[]"}},  // only the rest of that message
      {":TEST:STAT -11;*RST\n", "", {-222}, {"TEST:STAT[] -11", "*RST[]"}},
      {"ACQ:AVER:COUN 99999999999;*RST\n", "", {-222}, {"*RST[]"}},
      {"ACQ:AVER:COUN 5,6;*RST\n", "", {-108}, {}},
      {"*IDN? 1;*RST\n", "", {-108}, {}},
      {"ACQ:MODE;*RST\n", "", {-109}, {}},
      {"ACQ:MODE,RTIM\n", "", {-103}, {}},
      {"ACQ:AVER:COUN 1 2\n", "", {-103}, {}},
      {"ACQ:POIN 1,,2\n", "", {-103}, {}},
      {":ACQ:MODE?:\n", "", {-103}, {}},
      {"ACQ:MODE ? \n", "", {-102}, {}},
      {"5\n", "", {-103}, {}},
      {":*IDN?\n", "", {-102}, {}},
      {"ACQ:MODE $1\n", "", {-181}, {}},
      {"ACQ:MODE 5\n", "", {-128}, {}},
      {"ACQ:MODE 'RTIM'\n", "", {-158}, {}},
      {"ACQ:MODE #15abcde\n", "", {-168}, {}},
      {"ACQ:MODE (1)\n", "", {-178}, {}},
      {"DISP:TEXT ABC\n", "", {-148}, {}},
      {"DISP:TEXT 5\n", "", {-128}, {}},
      {"ACQ:MODE ! \n", "", {-101}, {}},
      {":TEST:STAT 137\n", "", {-221}, {"TEST:STAT[] 137"}},  // instrument message mapped
      {":TEST:STAT 1\n", "", {1}, {"TEST:STAT[] 1"}},         // instrument message kept
      {":TEST:STAT -104\n", "", {}, {"TEST:STAT[] -104"}},    // already reported
  });
}

TEST(ParserParameters, ACollectorGathersCommaSeparatedValuesIntoOneParameter) {
  RunCases({
      {":SUM 1, 2 ,3;:SUM 4\n", "", {}, {"SUM[] 6", "SUM[] 4"}},
      {":SUM 1,;*RST\n", "", {}, {"SUM[] 1", "*RST[]"}},
      // A plain value among the collected ones: only that unit is lost.
      {":SUM 1,MAX;*RST\n", "", {-224}, {"*RST[]"}},
      {":SUM\n", "", {-109}, {}},
  });
}

TEST(ParserParameters, NumbersSuffixesAndKeywords) {
  RunCases({
      {"TIM:RANG 2US\n", "", {}, {"TIM:RANG[] 2e-06/4"}},
      {"TIM:RANG 2MA\n", "", {}, {"TIM:RANG[] 2000000/8"}},
      {"TIM:RANG 2 ms\n", "", {}, {"TIM:RANG[] 0.002/3"}},
      {"TIM:RANG 5E-3 S\n", "", {}, {"TIM:RANG[] 0.005/2"}},
      {"TIM:RANG 5KHZ\n", "", {-131}, {}},
      {"FREQ 5KHZ\n", "", {}, {"FREQ[] 5000/2"}},
      {"FREQ 5MAHZ\n", "", {}, {"FREQ[] 5000000/2"}},
      {"FREQ 5HZ\n", "", {}, {"FREQ[] 5/2"}},
      {"FREQ 5XHZ\n", "", {-131}, {}},
      {"CHAN1:SCAL 100MV\n", "", {}, {"CHAN:SCAL[0] 0.100000001/3"}},
      {"CHAN1:SCAL 2S\n", "", {-131}, {}},
      {"ACQ:AVER:COUN 5V\n", "", {-138}, {}},
      {"CHAN1:SCAL 1E38\n", "", {-222}, {}},
      {"CHAN1:OFFS 9.9E37\n", "", {}, {"CHAN:OFFS[0] inf"}},
      {"CHAN1:OFFS 9.91E37\n", "", {}, {"CHAN:OFFS[0] nan"}},
      {"CHAN1:SCAL 1E-39\n", "", {}, {"CHAN:SCAL[0] 0"}},
      {"ACQ:AVER:COUN MIN\n", "", {}, {"ACQ:AVER:COUN[] MIN"}},
      {"ACQ:AVER:COUN maximum\n", "", {}, {"ACQ:AVER:COUN[] MAX"}},
      {"ACQ:AVER:COUN MINI\n", "", {-224}, {}},
      {"ACQ:AVER:COUN 2.5\n", "", {}, {"ACQ:AVER:COUN[] 3"}},
      {"ACQ:AVER:COUN -2.5\n", "", {-222}, {"ACQ:AVER:COUN[] -3"}},
      {"ACQ:AVER ON;AVER OFF;AVER 1;AVER 0;AVER 0.7;AVER -1;AVER 0.4\n",
       "",
       {},
       {"ACQ:AVER[] B1", "ACQ:AVER[] B0", "ACQ:AVER[] B1", "ACQ:AVER[] B0", "ACQ:AVER[] B1",
        "ACQ:AVER[] B1", "ACQ:AVER[] B0"}},
      {"ACQ:AVER 1V\n", "", {-138}, {}},
      {"ACQ:AVER ONN\n", "", {-224}, {}},
      {"ACQ:POIN\n", "", {}, {"ACQ:POIN[] DEF"}},
      {"ACQ:POIN 5,\n", "", {}, {"ACQ:POIN[] 5"}},
      {"REG #HFFFF;REG?\n", "+65535\n", {}, {"REG[] 65535", "REG?[]"}},
      {"REG #q17;REG #B101;REG 65535\n", "", {}, {"REG[] 15", "REG[] 5", "REG[] 65535"}},
      {"REG #H10000\n", "", {-222}, {}},
      {"REG 65536\n", "", {-222}, {}},
      {"REG -1\n", "", {-222}, {}},
      {"REG -0\n", "", {}, {"REG[] 0"}},
      {"REG #HG1\n", "", {-121}, {}},
      {"REG #X1\n", "", {-101}, {}},
      {"REG 1..5\n", "", {-121}, {}},
      {"REG 1E99999\n", "", {-123}, {}},
  });
}

TEST(ParserParameters, StringsBlocksAndExpressions) {
  RunCases({
      {"DISP:TEXT 'It''s';TEXT?\n", "\"It's\"\n", {}, {"DISP:TEXT[] \"It's\"", "DISP:TEXT?[]"}},
      {"DISP:TEXT \"say \"\"hi\"\"\";TEXT?\n",
       "\"say \"\"hi\"\"\"\n",
       {},
       {"DISP:TEXT[] \"say \"hi\"\"", "DISP:TEXT?[]"}},
      {("DISP:TEXT '" + std::string(255, 'x') + "';*RST\n").c_str(), "", {-223}, {"*RST[]"}},
      {"DISP:DATA #15hello;*RST\n", "", {}, {"DISP:DATA[] #5", "*RST[]"}},
      {"DISP:DATA #2A5\n", "", {-161}, {}},
      {"DISP:DATA #10;*RST\n", "", {}, {"DISP:DATA[] #0", "*RST[]"}},
      // A refused block is skipped whole: its newline does not end the message.
      {"ACQ:MODE #15a;b\nc;*RST\n*WAI\n", "", {-168}, {"*WAI[]"}},
      {"CALC (1+(2*3));CALC?\n", "1+(2*3)\n", {}, {"CALC[] (1+(2*3))", "CALC?[]"}},
      {"CALC ('a)b' + #H1F + #13x)y)\n", "", {}, {"CALC[] ('a)b' + #H1F + #13x)y)"}},
      {"CALC (((((((1)))))))\n", "", {}, {"CALC[] (((((((1)))))))"}},
      {"CALC ((((((((1))))))))\n", "", {-171}, {}},
      {("CALC (" + std::string(256, '1') + ")\n").c_str(), "", {-170}, {}},
      {"CALC (#0)\n", "", {-171}, {}},
  });
}

TEST(ParserResponses, BlockRepliesAreFramed) {
  Session s;
  std::string reply = s.Run("DISP:DATA?\n");
  ASSERT_EQ(reply.size(), 5u + 123u + 1u);
  EXPECT_EQ(reply.substr(0, 5), "#3123");
  EXPECT_EQ(reply.substr(5, 3), "abc");
  EXPECT_EQ(reply.back(), '\n');
  EXPECT_EQ(s.Run("SYST:SET?\n"), "#10\n");  // an empty block
  EXPECT_EQ(s.Run("SYST:SET #14abcd;SET?\n"), "#14abcd\n");
}

TEST(ParserBus, TerminatorsGetDeviceClearAndQueryConditions) {
  {
    Session s;  // END after the last byte and newline with END both end the message
    std::vector<uint16_t> in;
    for (char c : std::string("*IDN?")) in.push_back(static_cast<uint8_t>(c));
    in.push_back(256);
    for (char c : std::string(":ACQ:MODE ETIM;MODE?")) in.push_back(static_cast<uint8_t>(c));
    in.push_back(257);
    EXPECT_EQ(s.RunCodes(in), "VANTOR,TEST-TREE,0,1.00\nETIM\n");
    EXPECT_EQ(s.pmt_calls, 2);
  }
  {
    Session s;  // a group execute trigger runs *TRG
    EXPECT_EQ(s.RunCodes({258, 'A', 'C', 'Q', ':', 'M', 'O', 'D', 'E', '?', ';', 258, '\n'}),
              "RTIM\n");
    EXPECT_EQ(s.state.log, (Log{"*TRG[]", "ACQ:MODE?[]", "*TRG[]"}));
    EXPECT_TRUE(s.Errors().empty());
  }
  {
    Session s;  // GET after white space at the start of a unit
    EXPECT_EQ(s.RunCodes({' ', 258, '*', 'R', 'S', 'T', '\n'}), "");
    EXPECT_EQ(s.Errors(), (Errors{{-105, "GET not allowed"}}));
    EXPECT_EQ(s.state.log, (Log{}));
  }
  {
    Session s;  // device clear drops the message in progress
    std::vector<uint16_t> in;
    for (char c : std::string(":ACQ:MODE ETIM;:ACQ:AVER ON")) in.push_back(static_cast<uint8_t>(c));
    in.push_back(259);
    for (char c : std::string("AVER ON\n")) in.push_back(static_cast<uint8_t>(c));
    s.RunCodes(in);
    EXPECT_EQ(s.dcas_calls, 1);
    EXPECT_EQ(s.state.log, (Log{"ACQ:MODE[] E1"}));
    EXPECT_EQ(s.Errors(), (Errors{{-113, "Undefined header"}}));  // AVER starts a new message
  }
  {
    Session s;
    EXPECT_EQ(s.RunCodes({'*', 'I', 'D', 'N', '?', 261, '*', 'R', 'S', 'T', '\n'}), "");
    EXPECT_EQ(s.Errors(), (Errors{{-410, "Query INTERRUPTED"}}));
    EXPECT_EQ(s.state.log, (Log{"*RST[]"}));
    s.RunCodes({260});
    EXPECT_EQ(s.Errors(), (Errors{{-420, "Query UNTERMINATED"}}));
  }
}

TEST(ParserParameters, ShortDefiniteBlockAtTheEndOfTheMessage) {
  auto codes = [](const std::string& text, uint16_t end) {
    std::vector<uint16_t> v;
    for (char c : text) v.push_back(static_cast<uint8_t>(c));
    v.push_back(end);
    return v;
  };
  {
    Session s;  // announced 10 bytes, 5 came, then the message ended
    s.RunCodes(codes("DISP:DATA #210hello", 257));
    EXPECT_EQ(s.Errors(), (Errors{{-161, "Invalid block data"}}));
    EXPECT_TRUE(s.state.log.empty());
  }
  {
    Session s;  // one byte short: the newline that carried END is the block's last byte
    s.RunCodes(codes("DISP:DATA #16hello", 257));
    EXPECT_TRUE(s.Errors().empty());
    EXPECT_EQ(s.state.data, "hello\n");
    EXPECT_EQ(s.pmt_calls, 1);  // and it ended the message
  }
  {
    Session s;  // an indefinite block runs to the newline with END
    s.RunCodes(codes("DISP:DATA #0a;b\nc", 257));
    EXPECT_TRUE(s.Errors().empty());
    EXPECT_EQ(s.state.data, "a;b\nc");
    s.RunCodes(codes("DISP:DATA #0" + std::string(600, 'x'), 257));
    EXPECT_EQ(s.Errors(), (Errors{{-223, "Too much data"}}));
  }
}

TEST(ParserStatus, ErrorQueueOverflowAndEmptyQueue) {
  Session s;
  std::string msg;
  for (int i = 0; i < 31; ++i) msg += ":FOO\n";
  s.Run(msg);
  std::string reply = s.Run(":SYST:ERR?\n");
  EXPECT_EQ(reply, "-113,\"Undefined header\"\n");
  Errors rest = s.Errors();
  ASSERT_EQ(rest.size(), 29u);
  EXPECT_EQ(rest[27], (std::pair<int, std::string>{-113, "Undefined header"}));
  EXPECT_EQ(rest[28], (std::pair<int, std::string>{-350, "Queue overflow"}));
  EXPECT_EQ(s.Run(":SYST:ERR?\n"), "0,\"No error\"\n");
}

TEST(ParserStatus, StatusByteAndStandardEventRegister) {
  Session s;
  EXPECT_EQ(s.Run("*STB?\n"), "+0\n");
  EXPECT_EQ(s.Run("*ESE 1;*OPC;*STB?\n"), "+32\n");     // ESR bit 0 summarised in bit 5
  EXPECT_EQ(s.Run("*SRE 32;*STB?\n"), "+96\n");         // with service request
  EXPECT_EQ(s.Run("*ESR?;*STB?\n"), "+1;+0\n");         // reading clears and withdraws
  EXPECT_EQ(s.Run(":FOO\n*STB?;*ESR?\n"), "+4;+32\n");  // error available; command error
  EXPECT_EQ(s.Run("*STB?\n"), "+4\n");
  EXPECT_EQ(s.Run("*CLS;*STB?;:SYST:ERR?\n"), "+0;0,\"No error\"\n");
  EXPECT_EQ(s.Run("*ESE?;*SRE?\n"), "+1;+32\n");            // *CLS leaves the enables
  EXPECT_EQ(s.Run(":TEST:STAT -11\n*ESR?\n"), "+16\n");     // execution error
  EXPECT_EQ(s.Run(":STR?;*IDN?\n*ESR?\n"), "#0abc\n+4\n");  // query error
  EXPECT_EQ(s.Run(":TEST:STAT 1\n*ESR?\n"), "+8\n");        // device-dependent error
}

TEST(ParserStatus, InstrumentRegistersPropagateTheirSummaries) {
  Session s;
  sPxlReporter* r = s.reporter;
  r->report(r, 319);  // channel 1 overload: OVLR bit 0 -> OPER bit 12 -> status byte bit 7
  EXPECT_EQ(s.Run("*STB?\n"), "+128\n");
  uint16_t v = 0;
  r->read_event(r, PXL_REG_OVLR, &v);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(s.Run("*STB?\n"), "+128\n");  // OPER still holds its event bit
  r->read_event(r, PXL_REG_OPER, &v);
  EXPECT_EQ(v, 1 << 12);
  EXPECT_EQ(s.Run("*STB?\n"), "+0\n");
  r->report(r, 327);  // acquisition done
  r->report(r, 296);  // trigger
  EXPECT_EQ(s.Run("*STB?\n"), "+129\n");
  EXPECT_EQ(s.Run("*CLS;*STB?\n"), "+0\n");
}

TEST(ParserStatus, AMaskFailureStopRequestsService) {
  Session s;
  sPxlReporter* r = s.reporter;
  EXPECT_EQ(s.Run("*SRE 128;*STB?\n"), "+0\n");
  r->report(r, 312);  // a mask failure stopped the run: MTER bit 1 -> OPER bit 9 -> bit 7
  EXPECT_EQ(s.Run("*STB?\n"), "+192\n");  // with the service request
  uint16_t v = 0;
  r->read_event(r, PXL_REG_MTER, &v);
  EXPECT_EQ(v, 1 << 1);
  r->read_event(r, PXL_REG_OPER, &v);
  EXPECT_EQ(v, 1 << 9);
  EXPECT_EQ(s.Run("*STB?\n"), "+0\n");
  r->report(r, 313);  // the run ended otherwise: MTER bit 0
  r->read_event(r, PXL_REG_MTER, &v);
  EXPECT_EQ(v, 1 << 0);
}

TEST(ParserLongMessages, ArenaIsReleasedBetweenUnits) {
  Session s;
  std::string msg;
  for (int i = 0; i < 2000; ++i) msg += ":DISP:TEXT '" + std::string(200, 'a') + "';";
  msg += "*IDN?\n";
  EXPECT_EQ(s.Run(msg), "VANTOR,TEST-TREE,0,1.00\n");
  EXPECT_TRUE(s.Errors().empty());
  EXPECT_EQ(s.state.log.size(), 2001u);
}

TEST(ParserLongMessages, MessageWithoutTerminatorRunsItsCompleteUnits) {
  Session s;
  EXPECT_EQ(s.Run("*IDN?;*RST;ACQ:MODE"), "VANTOR,TEST-TREE,0,1.00");
  EXPECT_EQ(s.state.log, (Log{"*IDN?[]", "*RST[]"}));
}

}  // namespace

namespace {

// A block whose conversion failed has had its bytes read (or read past): what follows it is the
// next message, not more block data.
TEST(ParserParameters, RefusedBlocksLeaveTheInputInStep) {
  auto codes = [](const std::string& text, uint16_t end) {
    std::vector<uint16_t> v;
    for (char c : text) v.push_back(static_cast<uint8_t>(c));
    v.push_back(end);
    return v;
  };
  Session s;
  std::vector<uint16_t> in = codes("DISP:DATA #15he", 257);
  for (uint16_t c : codes("*RST", 257)) in.push_back(c);
  s.RunCodes(in);
  EXPECT_EQ(s.Errors(), (Errors{{-161, "Invalid block data"}}));
  EXPECT_EQ(s.state.log, (Log{"*RST[]"}));
  Session big;  // too large for the parse buffer: refused, its bytes read past
  big.Run(":DISP:DATA #540000" + std::string(40000, ';') + ";*RST\n*WAI\n");
  EXPECT_EQ(big.Errors(), (Errors{{-223, "Too much data"}}));
  EXPECT_EQ(big.state.log, (Log{"*RST[]", "*WAI[]"}));  // not a command error: the unit only
  Session indef;
  std::vector<uint16_t> many = codes("DISP:DATA #0" + std::string(600, ';'), 257);
  for (uint16_t c : codes("*RST", 257)) many.push_back(c);
  indef.RunCodes(many);
  EXPECT_EQ(indef.Errors(), (Errors{{-223, "Too much data"}}));
  EXPECT_EQ(indef.state.log, (Log{"*RST[]"}));
}

}  // namespace
