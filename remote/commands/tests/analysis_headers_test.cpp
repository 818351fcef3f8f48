// Every header of the FUNCtion, FSPecial, HISTogram, MARKer and MTESt trees, and the MEASure
// headers of the result lists, the jitter measurements and clock recovery, over the whole control
// database: the error each answers (or none). The result and mask-test groups are still
// stand-ins, so a setting they lack answers -113, and a mask-test setting that needs a
// loaded mask is a settings conflict.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "measure/measurement_settings.h"
#include "remote/commands/command_rows.h"
#include "remote/commands/tests/function_commands_fixture.h"
#include "settings/control_db.h"

namespace analysis_headers_test {

// Drives a table of messages through the command parser and compares the error each leaves, then
// walks the registered command rows to see that the table has a case for each header in scope. The
// two halves meet in a set of paths: the first loop fills it from the table, the second looks up
// the rows that OfTheseTrees accepts. A header added to these trees without a case therefore fails
// the test. The fixture puts the global measurement settings back afterwards, and the mask-enabled
// cell is forced on for the run.
constexpr int32_t kMaskGroup = 23, kMaskEnabled = 0;

// One message and the error expected after it. Several cases may share a path, usually to cover
// both an accepted and a refused form, such as a vertical range of "8 V" with 0 and "8 S" with
// -131.
struct sHeaderCase {
  // Must match the registered row's path character for character, with its capitals, braces and
  // placeholders, because the coverage check compares plain strings. A misspelt path makes the
  // real row count as uncovered.
  const char* path;
  // May hold several commands separated by semicolons. One without a leading colon continues at
  // the level of the header before it, so ":FUNC2:VERT:OFFS 0.1;OFFS?" queries the vertical offset
  // just set; one with a leading colon starts again from the root.
  const char* message;
  // Zero means that the whole message, including a query at its end, must leave no error. The text
  // of a reply is not compared, so a wrong value in an answer goes unnoticed here.
  int error;
};

// clang-format off
const sHeaderCase kCases[] = {
    {"FUNCtion<n>", ":FUNC2?", 0},
    {"FUNCtion<n>:<item>", ":FUNC2:SUBT CHAN1,CHAN2", 0},
    {"FUNCtion<n>:<item>", ":FUNC2:DIFF CHAN1", 0},
    {"FUNCtion<n>:<item>", ":FUNC2:MAGN FUNC3", -224},
    {"FUNCtion<n>:DCHange", ":FUNC2:DCH ON", 0},
    {"FUNCtion<n>:DISPlay", ":FUNC2:DISP ON;DISP?", 0},
    {"FUNCtion<n>:FFT:FREQuency", ":FUNC2:FFTM CHAN1;:FUNC2:FFT:FREQ 1E6;FREQ?", 0},
    {"FUNCtion<n>:FFT:RESolution", ":FUNC2:FFT:RES?", 0},
    {"FUNCtion<n>:FFT:WINDow", ":FUNC2:FFT:WIND HANN;WIND?", 0},
    {"FUNCtion<n>:HORizontal", ":FUNC2:HOR MAN;HOR?", 0},
    {"FUNCtion<n>:HORizontal", ":FUNC2:HOR ON", -224},
    {"FUNCtion<n>:HORizontal:POSition", ":FUNC2:HOR:POS 0;POS?", 0},
    {"FUNCtion<n>:HORizontal:RANGe", ":FUNC2:MAGN CHAN1;:FUNC2:HOR:RANG 2 V", -131},
    {"FUNCtion<n>:HORizontal:RANGe", ":FUNC2:HOR:RANG?", 0},
    {"FUNCtion<n>:OFFSet", ":FUNC2:OFFS 0;OFFS?", 0},
    {"FUNCtion<n>:RANGe", ":FUNC2:RANG 4;RANG?", 0},
    {"FUNCtion<n>:SCHange", ":FUNC2:SCH 1", 0},
    {"FUNCtion<n>:SETup", ":FUNC2:SET?", 0},
    {"FUNCtion<n>:SOURce<n>:DCHange", ":FUNC2:SOUR1:DCH?", 0},
    {"FUNCtion<n>:VALid", ":FUNC2:VAL ON", 0},
    {"FUNCtion<n>:VALid", ":FUNC2:VAL", -109},
    {"FUNCtion<n>:VERTical", ":FUNC2:VERT AUTO;VERT?", 0},
    {"FUNCtion<n>:VERTical:OFFSet", ":FUNC2:VERT:OFFS 0.1;OFFS?", 0},
    {"FUNCtion<n>:VERTical:RANGe", ":FUNC2:VERT:RANG 8 V;RANG?", 0},
    {"FUNCtion<n>:VERTical:RANGe", ":FUNC2:VERT:RANG 8 S", -131},
    {"FSPecial", ":FSP?", 0},
    {"FSPecial:<item>", ":FSP:ADD FUNC4,CHAN1", 0},
    {"FSPecial:<item>", ":FSP:INV CHAN1", 0},
    {"FSPecial:<item>", ":FSP:ADD CHAN1", -109},
    {"FSPecial:ALLocate", ":FSP:ALL;ALL?", 0},
    {"FSPecial:DISPlay", ":FSP:DISP OFF;DISP?", 0},
    {"FSPecial:FFT:FREQuency", ":FSP:FFT:FREQ 1E3;FREQ?", 0},
    {"FSPecial:FFT:RESolution", ":FSP:FFT:RES?", 0},
    {"FSPecial:FFT:WINDow", ":FSP:FFT:WIND FLAT;WIND?", 0},
    {"FSPecial:HORizontal", ":FSP:HOR TSO;HOR?", 0},
    {"FSPecial:HORizontal:POSition", ":FSP:HOR:POS 0;POS?", 0},
    {"FSPecial:HORizontal:RANGe", ":FSP:HOR:RANG 1E-3;RANG?", 0},
    {"FSPecial:OFFSet", ":FSP:OFFS 0;OFFS?", 0},
    {"FSPecial:RANGe", ":FSP:RANG 1;RANG?", 0},
    {"FSPecial:USER<n>", ":FSP:USER2 CHAN1,CHAN2", 0},
    {"FSPecial:VALid", ":FSP:VAL OFF", 0},
    {"FSPecial:VERTical", ":FSP:VERT MAN;VERT?", 0},
    {"FSPecial:VERTical:OFFSet", ":FSP:VERT:OFFS 0;OFFS?", 0},
    {"FSPecial:VERTical:RANGe", ":FSP:VERT:RANG 1;RANG?", 0},
    {"HISTogram:AXIS", ":HIST:AXIS HOR", 0},
    {"HISTogram:MODE", ":HIST:MODE WAV;MODE?", 0},
    {"HISTogram:MODE", ":HIST:MODE OFF;MODE?", 0},
    {"HISTogram:SCALe:SIZE", ":HIST:SCAL:SIZE?", 0},
    {"HISTogram:WINDow:{BLIMit|Y1Position}", ":HIST:WIND:BLIM 0", 0},
    {"HISTogram:WINDow:DEFault", ":HIST:WIND:DEF", 0},
    {"HISTogram:WINDow:{LLIMit|X1Position}", ":HIST:WIND:X1P?", 0},
    {"HISTogram:WINDow:{RLIMit|X2Position}", ":HIST:WIND:RLIM 0", 0},
    {"HISTogram:WINDow:SOURce", ":HIST:WIND:SOUR CHAN1", 0},
    {"HISTogram:WINDow:SOURce", ":HIST:WIND:SOUR DIG1", -224},
    {"HISTogram:WINDow:{TLIMit|Y2Position}", ":HIST:WIND:Y2P?", 0},
    {"MARKer:CURSor", ":MARK:CURS? STAR", -221},  // nothing is shown
    {"MARKer:CURSor", ":MARK:CURS?", -109},
    {"MARKer:MEASurement:READout", ":MARK:MEAS:READ ON;READ?", 0},
    {"MARKer:{MODE|STATe}", ":MARK:STAT MAN;:MARK:MODE?", 0},
    {"MARKer:SETup", ":MARK:SET?", 0},
    {"MARKer:TDELta", ":MARK:TDEL?", 0},
    {"MARKer:TSTArt", ":MARK:TSTA 0", 0},
    {"MARKer:TSTOp", ":MARK:TSTO?", 0},
    {"MARKer:VDELta", ":MARK:VDEL?", 0},
    {"MARKer:VSTArt", ":MARK:VSTA 0", 0},
    {"MARKer:VSTOp", ":MARK:VSTO?", 0},
    {"MARKer:X1Position", ":MARK:X1P 1E-6", 0},
    {"MARKer:X1Y1source", ":MARK:X1Y1 CHAN1;X1Y1?", 0},
    {"MARKer:X2Position", ":MARK:X2P?", 0},
    {"MARKer:X2Y2source", ":MARK:X2Y2 HIST;X2Y2?", 0},
    {"MARKer:XDELta", ":MARK:XDEL?", 0},
    {"MARKer:Y1Position", ":MARK:Y1P?", 0},
    {"MARKer:Y2Position", ":MARK:Y2P 0", 0},
    {"MARKer:YDELta", ":MARK:YDEL?", 0},
    {"MTESt:AFIT", ":MTES:AFIT EYENRZ", 0},
    {"MTESt:ALIGn", ":MTES:ALIG", -221},
    {"MTESt:ALIGNFIT", ":MTES:ALIGNFIT?", 0},
    {"MTESt:AMASk:CREate", ":MTES:AMAS:CRE", 0},
    {"MTESt:AMASk:{SAVE|STORe}", ":MTES:AMAS:STOR \"a.msk\"", -221},
    {"MTESt:AMASk:SOURce", ":MTES:AMAS:SOUR CHAN1", 0},
    {"MTESt:AMASk:UNITs", ":MTES:AMAS:UNIT CURR", 0},
    {"MTESt:AMASk:XDELta", ":MTES:AMAS:XDEL 0.1;XDEL?", 0},
    {"MTESt:AMASk:YDELta", ":MTES:AMAS:YDEL 0.1;YDEL?", 0},
    {"MTESt:AUTO", ":MTES:AUTO ON", 0},
    {"MTESt:AVERage", ":MTES:AVER OFF;AVER?", 0},
    {"MTESt:AVERage:COUNt", ":MTES:AVER:COUN?", 0},
    {"MTESt:COUNt:FAILures", ":MTES:COUN:FAIL? REG1", 0},
    {"MTESt:COUNt:FAILures", ":MTES:COUN:FAIL? REG8", -224},
    {"MTESt:COUNt:FWAVeforms", ":MTES:COUN:FWAV?", 0},
    {"MTESt:COUNt:WAVeforms", ":MTES:COUN:WAV?", 0},
    {"MTESt:DELete", ":MTES:DEL", -221},
    {"MTESt:ENABle", ":MTES:ENAB?", 0},
    {"MTESt:FENable", ":MTES:FEN ON", 0},
    {"MTESt:FENable", ":MTES:FEN?", 0},
    {"MTESt:FOLDing", ":MTES:FOLD OFF;FOLD?", 0},  // (on, it limits the acquisition modes)
    {"MTESt:HAMPlitude", ":MTES:HAMP 1", 0},
    {"MTESt:IMPedance", ":MTES:IMP IMP75", 0},
    {"MTESt:INVert", ":MTES:INV ON", 0},
    {"MTESt:LAMPlitude", ":MTES:LAMP?", 0},
    {"MTESt:LOAD", ":MTES:LOAD \"eye\"", 0},
    {"MTESt:NREGions", ":MTES:NREG?", 0},
    {"MTESt:PROBe:IMPedance", ":MTES:PROB:IMP? CHAN2", 0},
    {"MTESt:RUMode", ":MTES:RUM WAV,5;RUM?", 0},
    {"MTESt:RUMode", ":MTES:RUM FOR,5", -108},
    {"MTESt:RUMode:SOFailure", ":MTES:RUM:SOF ON", 0},
    {"MTESt:RUNning", ":MTES:RUN?", 0},
    {"MTESt:SCALe:BIND", ":MTES:SCAL:BIND ON", -221},
    {"MTESt:SCALe:X1", ":MTES:SCAL:X1 0", -221},
    {"MTESt:SCALe:XDELta", ":MTES:SCAL:XDEL 1E-6", -221},
    {"MTESt:SCALe:Y1", ":MTES:SCAL:Y1 0", -221},
    {"MTESt:SCALe:Y2", ":MTES:SCAL:Y2?", 0},
    {"MTESt:SOURce", ":MTES:SOUR CHAN2;SOUR?", 0},
    {"MTESt:<item>", ":MTES:STAR", -221},
    {"MTESt:<item>", ":MTES:STOP", -221},
    {"MTESt:STIMe", ":MTES:STIM 3", 0},
    {"MTESt:TBMethod", ":MTES:TBM LRAVG", -113},
    {"MTESt:TITLe", ":MTES:TITL?", 0},
    {"MTESt:TRIGger:SOURce", ":MTES:TRIG:SOUR CHAN1", 0},
    {"MTESt:TRIGger:SOURce", ":MTES:TRIG:SOUR?", 0},
    {"MEASure:ALL", ":MEAS:ALL? CHAN1", 0},
    {"MEASure:CGRade:<item>", ":MEAS:CGR:CROS", 38},  // no database to measure
    {"MEASure:CGRade:DCDistortion", ":MEAS:CGR:DCD? TIME", 0},
    {"MEASure:CGRade:JITTer", ":MEAS:CGR:JITT RMS", 38},
    {"MEASure:CLOCk", ":MEAS:CLOC ON", -109},
    {"MEASure:CLOCk:METHod", ":MEAS:CLOC:METH FC", -224},
    {"MEASure:CLOCk:VERTical", ":MEAS:CLOC:VERT MAN;VERT?", 0},
    {"MEASure:CLOCk:VERTical:OFFSet", ":MEAS:CLOC:VERT:OFFS 0;OFFS?", 0},
    {"MEASure:CLOCk:VERTical:RANGe", ":MEAS:CLOC:VERT:RANG 1;RANG?", 0},
    {"MEASure:HISTogram:<item>", ":MEAS:HIST:MEAN? WMEM5", -224},
    {"MEASure:HISTogram:<item>", ":MEAS:HIST:SCAL?", 0},
    {"MEASure:INTernal:EMODe", ":MEAS:INT:EMOD ENUM;EMOD?", -113},
    {"MEASure:INTernal:FREQuency", ":MEAS:INT:FREQ 1E6;FREQ?", 0},
    {"MEASure:INTernal:RESults", ":MEAS:INT:RES?", 0},
    {"MEASure:JITTer:HISTogram", ":MEAS:JITT:HIST OFF;HIST?", 0},  // (on, it takes the zoom)
    {"MEASure:JITTer:MEASurement", ":MEAS:JITT:MEAS MEAS6", -224},
    {"MEASure:JITTer:SPECtrum", ":MEAS:JITT:SPEC?", 0},
    {"MEASure:JITTer:SPECtrum:HORizontal", ":MEAS:JITT:SPEC:HOR AUTO;HOR?", 0},
    {"MEASure:JITTer:SPECtrum:HORizontal:POSition", ":MEAS:JITT:SPEC:HOR:POS 0;POS?", 0},
    {"MEASure:JITTer:SPECtrum:HORizontal:RANGe", ":MEAS:JITT:SPEC:HOR:RANG 1E3;RANG?", 0},
    {"MEASure:JITTer:SPECtrum:VERTical", ":MEAS:JITT:SPEC:VERT MAN;VERT?", 0},
    {"MEASure:JITTer:SPECtrum:VERTical:OFFSet", ":MEAS:JITT:SPEC:VERT:OFFS 0;OFFS?", 0},
    {"MEASure:JITTer:SPECtrum:VERTical:RANGe", ":MEAS:JITT:SPEC:VERT:RANG 1;RANG?", 0},
    {"MEASure:JITTer:SPECtrum:WINDow", ":MEAS:JITT:SPEC:WIND HANN;WIND?", 0},
    {"MEASure:JITTer:STATistics", ":MEAS:JITT:STAT OFF;STAT?", 0},
    {"MEASure:JITTer:TRENd", ":MEAS:JITT:TREN OFF", 0},
    {"MEASure:JITTer:TRENd:SMOoth", ":MEAS:JITT:TREN:SMO?", 0},
    {"MEASure:JITTer:TRENd:SMOoth:POINts", ":MEAS:JITT:TREN:SMO:POIN 9;POIN?", 0},
    {"MEASure:JITTer:TRENd:VERTical", ":MEAS:JITT:TREN:VERT AUTO;VERT?", 0},
    {"MEASure:JITTer:TRENd:VERTical:OFFSet", ":MEAS:JITT:TREN:VERT:OFFS 0;OFFS?", 0},
    {"MEASure:JITTer:TRENd:VERTical:RANGe", ":MEAS:JITT:TREN:VERT:RANG 1;RANG?", 0},
    {"MEASure:NCJitter", ":MEAS:NCJ? CHAN1,RIS,2,1", 0},
    {"MEASure:RESults", ":MEAS:RES?", 0},
    {"MEASure:TIEClock", ":MEAS:TIEC CHAN1,SEC,AUTO,RIS,FALL", -224},
    {"MEASure:TIEData", ":MEAS:TIED CHAN1,SEC", -109},
    {"MEASure<n>", ":MEAS2?", 0},
};
// clang-format on

bool OfTheseTrees(const sCommandRow& row) {
  const std::string path = row.path;
  // This comes before both ways of being accepted, so a path containing this text is left out
  // whichever root or code it has.
  if (path.find(":TESTLIMITS") != std::string::npos) return false;
  // Searching backwards from position 0 can only match at the start, so "MEASure:HISTogram:<item>"
  // is not taken for the HISTogram tree. The first two roots have no colon because the bare
  // headers, as in ":FUNC2?" and ":FSP?", are rows too.
  for (const char* root : {"FUNCtion<n>", "FSPecial", "HISTogram:", "MARKer:", "MTESt:"})
    if (path.rfind(root, 0) == 0) return true;
  // MEASure headers are picked by row code, since only part of that tree belongs here. The list
  // has gaps, such as 262 and 283, and a row with a code outside it needs no case. A new MEASure
  // header is therefore checked for coverage only once its code is added.
  const std::set<uint32_t> measureCodes = {
      231, 232, 233, 239, 240, 243, 247, 248, 249, 260, 261, 263, 264, 265, 266, 267, 268, 269,
      270, 271, 272, 273, 274, 275, 276, 277, 278, 279, 280, 281, 282, 284, 285, 286, 287, 288};
  return measureCodes.count(row.code) != 0;
}

// The jitter commands switch the measurements' edge modes on: the next test finds them as the
// measurement settings had them.
class AnalysisHeaders : public setting_test::FunctionCommands {
 protected:
  void SetUp() override {
    // The copy is taken before the base set-up runs, so it also predates whatever that set-up does
    // to the settings.
    saved_ = g_MeasurementSettings;
    FunctionCommands::SetUp();
  }
  void TearDown() override {
    FunctionCommands::TearDown();
    // Restoring comes last, so that nothing the base tear-down does to the settings can outlive
    // the test.
    g_MeasurementSettings = saved_;
  }

  // Writes the current cell of the control directly, without going through a command or a setter.
  // The control must exist and hold an int32_t, as neither the lookup nor the cast is checked.
  static void MaskTestEnabled(int32_t on) {
    *static_cast<int32_t*>(GetControlCells(FindControl(kMaskGroup, kMaskEnabled)).current) = on;
  }

 private:
  // A copy of the whole structure by value, so later changes to the global cannot reach it.
  sMeasurementSettings saved_{};
};

TEST_F(AnalysisHeaders, EveryHeaderGivesItsReplyOrError) {
  // The mask test counts as enabled without being switched on (which would change the
  // acquisition for the tests after this one).
  MaskTestEnabled(1);
  // A set, because repeated paths need to count once: "FUNCtion<n>:<item>" alone has three cases.
  std::set<std::string> covered;
  // The cases run in table order on one control database, and settings made by one case are not
  // undone before the next. Moving or inserting a row can therefore change what a later message
  // meets.
  for (const sHeaderCase& c : kCases) {
    Internal(c.message);
    // The error is read before *CLS, which would wipe it. EXPECT rather than ASSERT lets the rest
    // of the table run, and the message printed tells which case failed.
    EXPECT_EQ(Error(), c.error) << c.message;
    // Clears the status so that an error left over from this message is not charged to the next
    // one.
    Internal("*CLS");
    Settle();
    // The path is recorded even when the error was wrong, so a failure in the loop below means a
    // missing case and not a failing one.
    covered.insert(c.path);
  }
  // The check goes one way, from the registered rows to the table. A case whose path matches no
  // row is still sent but is not reported here.
  for (const sCommandRow& row : CommandRows()) {
    if (OfTheseTrees(row)) {
      EXPECT_TRUE(covered.count(row.path)) << row.path;
    }
  }
  // Reached even after failed checks, because the loops use only EXPECT; an ASSERT above would
  // return early and leave the mask test marked as enabled. The cell is set to 0, not to a saved
  // earlier value.
  MaskTestEnabled(0);
}

}  // namespace analysis_headers_test
