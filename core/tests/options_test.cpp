// The command-line options: whole-word matching with cutting, values, the option table's flags
// and no-flags, and the marker files of the service and internal modes.
#include "core/options.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_root.h"

namespace {

// ParseCmdOptions cuts each option it recognizes out of the text in place, so the text is taken by
// value and must be writable. The cut moves the terminator but not the string's size; rest is
// therefore taken through c_str(), which stops at the new end.
sCmdSwitches Parse(std::string text, std::string* rest = nullptr) {
  sCmdSwitches s;
  ParseCmdOptions(text.data(), &s);
  if (rest) *rest = text.c_str();
  return s;
}

TEST(OptionsMatchTest, WholeWordsAreCutAndPrefixesDoNotMatch) {
  struct Case {
    const char* text;
    const char* word;
    int32_t found;
    const char* rest;
  };
  // Two rows show the search rule. In "-et2GSa -et" the first hit for et is just a prefix, so the
  // search goes on and cuts the second. In "-nokrn" the word krn does not follow the dash directly
  // and is not found. A cut leaves the blanks around the option, and an = ends the word but stays
  // in the text.
  const Case cases[] = {
      {"-noscope", "noscope", 1, ""},
      {"/noscope", "noscope", 1, ""},
      {"-a -noscope -b", "noscope", 1, "-a  -b"},
      {"-noscope=1", "noscope", 1, "=1"},
      {"-noscopex", "noscope", 0, "-noscopex"},
      {"-NOSCOPE", "noscope", 0, "-NOSCOPE"},
      {"noscope", "noscope", 0, "noscope"},
      {"-et2GSa", "et", 0, "-et2GSa"},
      {"-et2GSa -et", "et", 1, "-et2GSa "},
      {"-nokrn", "krn", 0, "-nokrn"},
      {"", "noscope", 0, ""},
      {"-", "", 0, "-"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(HasCmdOption(text.data(), c.word), c.found) << c.text;
    EXPECT_EQ(text.c_str(), std::string(c.rest)) << c.text;
  }
  EXPECT_EQ(HasCmdOption(nullptr, "noscope"), 0);
}

TEST(OptionsMatchTest, IntegerValuesAreDecimalOrHexAndGoWithTheOption) {
  struct Case {
    const char* text;
    int32_t found;
    int32_t value;
    const char* rest;
  };
  // A bare option or text that is no number gives 0, and values too large stop at INT32_MAX. The
  // value is cut together with the option, so nothing of it remains for later searches.
  const Case cases[] = {
      {"-trace", 1, 0, ""},
      {"-trace=0", 1, 0, ""},
      {"-trace=0x10 -x", 1, 16, " -x"},
      {"-trace=0X1f", 1, 31, ""},
      {"-trace=25", 1, 25, ""},
      {"-trace=-3", 1, -3, ""},
      {"-trace=abc", 1, 0, ""},
      {"-trace=99999999999", 1, INT32_MAX, ""},
      {"-trace=0xFFFFFFFFFF", 1, INT32_MAX, ""},
      {"-tracer=5", 0, 77, "-tracer=5"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    // 77 marks an untouched variable: for "-tracer=5" the option is not found and the caller's
    // default has to survive.
    int32_t value = 77;
    EXPECT_EQ(GetCmdOptionInt(text.data(), "trace", &value), c.found) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(text.c_str(), std::string(c.rest)) << c.text;
  }
}

TEST(OptionsMatchTest, StringValuesComeFromBetweenQuotesAndMustFitTheirBuffer) {
  struct Case {
    const char* text;
    int32_t found;
    const char* value;  // buffer contents afterwards ("-" = untouched)
    const char* rest;
  };
  // The buffer has 10 bytes, so nine characters and the terminator fit, and ten characters are
  // refused rather than cut short. A refused value is still removed from the text; if a quote is
  // missing, the cut ends at the next blank, so -noscope stays readable.
  const Case cases[] = {
      {"-idn=\"ABCDEFGHI\"", 1, "ABCDEFGHI", ""},
      {"-idn=\"ABCDEFGHIJ\"", 0, "-", ""},
      {"-idn=\"MY IDN\" -noscope", 1, "MY IDN", " -noscope"},
      {"-idn=\"\"", 1, "", ""},
      {"-idn= \"X\"", 1, "X", ""},
      {"-idn=\"open -noscope", 0, "-", " -noscope"},
      {"-idn=bare -noscope", 0, "-", " -noscope"},
      {"-idn -noscope", 0, "-", " -noscope"},
      {"-idnx=\"A\"", 0, "-", "-idnx=\"A\""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    char buffer[10] = "-";
    EXPECT_EQ(GetCmdOptionString("idn", text.data(), buffer, sizeof(buffer)), c.found) << c.text;
    EXPECT_STREQ(buffer, c.value) << c.text;
    EXPECT_EQ(text.c_str(), std::string(c.rest)) << c.text;
  }
}

// Every option of the table sets its own switch and nothing else.
TEST(OptionsTableTest, EachOptionSetsOnlyItsOwnSwitch) {
  struct Entry {
    const char* word;
    // Pointer to member, so that one loop can read a different switch for each row.
    int32_t sCmdSwitches::*field;
    // 0 for the words that turn off a switch which is on by default, such as nokvib and
    // nomasktest.
    int32_t whenGiven;
  };
  const Entry table[] = {
      {"enableasciiimport", &sCmdSwitches::enableAsciiImport, 1},
      {"debugknobs", &sCmdSwitches::debugKnobs, 1},
      {"alwayssavesetups", &sCmdSwitches::alwaysSaveSetups, 1},
      {"forcenonvram", &sCmdSwitches::forceNoNvram, 1},
      {"nokvib", &sCmdSwitches::remoteGpib, 0},
      {"tolvi", &sCmdSwitches::tolvi, 1},
      {"disableoverload", &sCmdSwitches::disableOverload, 1},
      {"deepstop", &sCmdSwitches::deepStop, 1},
      {"internal", &sCmdSwitches::internalMode, 1},
      {"kill", &sCmdSwitches::kill, 1},
      {"service", &sCmdSwitches::serviceMode, 1},
      {"et", &sCmdSwitches::et, 1},
      {"newfeatures", &sCmdSwitches::newFeatures, 1},
      {"noquilloninit", &sCmdSwitches::noQuillonInit, 1},
      {"nokandorkeys", &sCmdSwitches::kandorKeys, 0},
      {"defaultsetup", &sCmdSwitches::defaultSetup, 1},
      {"nomasktest", &sCmdSwitches::maskTest, 0},
      {"noeyemeas", &sCmdSwitches::eyeMeas, 0},
      {"nouncaledmsg", &sCmdSwitches::noUncaledMsg, 1},
      {"disableprobedlg", &sCmdSwitches::probeDlg, 0},
      {"nomuxing", &sCmdSwitches::muxing, 0},
      {"appendandclose", &sCmdSwitches::appendAndClose, 1},
      {"testsarrow", &sCmdSwitches::testSarrow, 1},
      {"clkkludge", &sCmdSwitches::clkKludge, 1},
      {"dijog", &sCmdSwitches::diJog, 1},
      {"digloopback", &sCmdSwitches::digLoopback, 1},
      {"novertdither", &sCmdSwitches::noVertDither, 1},
      {"nohorzdither", &sCmdSwitches::noHorzDither, 1},
      {"nodatareduction", &sCmdSwitches::noDataReduction, 1},
      {"testquillonpci", &sCmdSwitches::testQuillonPci, 1},
      {"monoltimer", &sCmdSwitches::monolTimer, 1},
      {"stoponminimize", &sCmdSwitches::stopOnMinimize, 1},
      {"nofiltercorrection", &sCmdSwitches::noFilterCorrection, 1},
      {"et2GSa", &sCmdSwitches::et2GSa, 1},
      {"truederivative", &sCmdSwitches::trueDerivative, 1},
      {"8b10b", &sCmdSwitches::eightB10B, 1},
      {"noquillonhwexists", &sCmdSwitches::quillonHwExists, 0},
      {"lock", &sCmdSwitches::lock, 1},
      {"minimize", &sCmdSwitches::minimize, 1},
      {"nokrn", &sCmdSwitches::krnQuery, 0},
      {"krn", &sCmdSwitches::krn, 1},
  };
  // The other switches are compared with these and not with 0, because several are on by default.
  const sCmdSwitches defaults = Parse("");
  for (const Entry& e : table) {
    for (const char* lead : {"-", "/"}) {
      std::string rest;
      // -x and -y are unknown options that must survive; the option between them goes and leaves
      // two blanks.
      const sCmdSwitches s = Parse(std::string("-x ") + lead + e.word + " -y", &rest);
      EXPECT_EQ(s.*(e.field), e.whenGiven) << lead << e.word;
      EXPECT_EQ(rest, "-x  -y") << lead << e.word;
      // This catches words that contain one another, such as et and et2GSa or krn and nokrn, where
      // a loose match would set a second switch.
      for (const Entry& other : table) {
        if (other.field == e.field) continue;
        EXPECT_EQ(s.*(other.field), defaults.*(other.field)) << lead << e.word << " changed "
                                                               << other.word;
      }
    }
  }
}

TEST(OptionsTableTest, DefaultsWithoutOptions) {
  const sCmdSwitches s = Parse("");
  EXPECT_EQ(s.hwPresent, 1);
  EXPECT_EQ(s.remoteGpib, 1);
  EXPECT_EQ(s.hwTraceLevel, 0);
  EXPECT_EQ(s.hasIdn, 0);
  EXPECT_EQ(s.kandorKeys, 1);
  EXPECT_EQ(s.digital, 0);
  EXPECT_EQ(s.maskTest, 1);
  EXPECT_EQ(s.quillonHwExists, 1);
}

TEST(OptionsTableTest, TraceLevels) {
  struct Case {
    const char* text;
    int32_t level;
  };
  // Giving the option means at least level 1: GetCmdOptionInt reports 0 for "-trace" and
  // "-trace=0", and the level becomes 1. In "-hwdebug=3 -trace=5" hwdebug wins with 3.
  const Case cases[] = {
      {"-trace", 1},         {"-trace=0", 1},      {"-trace=0x10", 16},
      {"-hwdebug", 1},       {"-hwdebug=7", 7},    {"-hwdebug=3 -trace=5", 3},
      {"-trace=5 -x", 5},    {"-tracex=5", 0},     {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text).hwTraceLevel, c.level) << c.text;
  // "trace" is not looked at when "hwdebug" was given: it stays in the text.
  std::string rest;
  Parse("-hwdebug=3 -trace=5", &rest);
  EXPECT_EQ(rest, " -trace=5");
}

TEST(OptionsTableTest, IdnOfNineCharactersIsTakenAndOfTenRefused) {
  sCmdSwitches s = Parse("-idn=\"123456789\"");
  EXPECT_EQ(s.hasIdn, 1);
  EXPECT_STREQ(s.idn, "123456789");
  s = Parse("-idn=\"1234567890\"");
  EXPECT_EQ(s.hasIdn, 0);
  EXPECT_STREQ(s.idn, "");
  // A refused idn does not leave its text for the options read after it.
  std::string rest;
  // These 17 characters are too long for idn, and the whole quoted part has to go, or -service
  // could switch on the service mode.
  s = Parse("-idn=\"-noscope -service\"", &rest);
  EXPECT_EQ(s.hasIdn, 0);
  EXPECT_EQ(s.hwPresent, 1);
  EXPECT_EQ(s.serviceMode, 0);
  EXPECT_EQ(rest, "");
}

TEST(OptionsTableTest, SwitchesThatDependOnOthers) {
  // Without hardware there is no GPIB either.
  sCmdSwitches s = Parse("-noscope");
  EXPECT_EQ(s.hwPresent, 0);
  EXPECT_EQ(s.remoteGpib, 0);
  // "digital" holds only while the Kandor keys are handled elsewhere.
  EXPECT_EQ(Parse("-digital").digital, 0);
  // -digital stands first, so the result must not depend on nokandorkeys coming before it on the
  // line.
  EXPECT_EQ(Parse("-digital -nokandorkeys").digital, 1);
  EXPECT_EQ(Parse("-nokandorkeys").digital, 0);
  // Prefix words keep apart.
  s = Parse("-et2GSa");
  EXPECT_EQ(s.et2GSa, 1);
  EXPECT_EQ(s.et, 0);
  s = Parse("-et");
  EXPECT_EQ(s.et2GSa, 0);
  EXPECT_EQ(s.et, 1);
  s = Parse("-nokrn");
  EXPECT_EQ(s.krnQuery, 0);
  EXPECT_EQ(s.krn, 0);
  s = Parse("-krn");
  EXPECT_EQ(s.krnQuery, 1);
  EXPECT_EQ(s.krn, 1);
}

class MarkerFileTest : public vantor::testing::TempRootTest {};

TEST_F(MarkerFileTest, ServiceAndInternalModesFromDriveAOrD) {
  struct Case {
    const char* file;  // under the root, or "" for none
    int32_t service;
    int32_t internal;
  };
  // Markers count just in the top folder of drives A and D; a file on C or in a subfolder changes
  // nothing. The file may be empty, since its presence is what decides.
  const Case cases[] = {
      {"", 0, 0},
      {"drives/a/vantor.svc", 1, 0},
      {"drives/d/vantor.svc", 1, 0},
      {"drives/a/vantor.int", 0, 1},
      {"drives/d/vantor.int", 0, 1},
      {"drives/c/vantor.svc", 0, 0},
      {"drives/a/sub/vantor.svc", 0, 0},
  };
  for (const Case& c : cases) {
    // A new root for each row, hiding the fixture's own, keeps a marker from the row before out of
    // the next check.
    vantor::testing::TempRoot root;
    if (*c.file) root.WriteFile(c.file, "");
    sCmdSwitches s;
    ApplyMarkerFiles(&s);
    EXPECT_EQ(s.serviceMode, c.service) << c.file;
    EXPECT_EQ(s.internalMode, c.internal) << c.file;
  }
}

TEST_F(MarkerFileTest, AFolderOfTheMarkerNameIsNoMarker) {
  // Writing a file below it makes vantor.svc a folder, which must not switch on the service mode.
  root.WriteFile("drives/a/vantor.svc/x", "");
  sCmdSwitches s;
  ApplyMarkerFiles(&s);
  EXPECT_EQ(s.serviceMode, 0);
}

TEST_F(MarkerFileTest, FileExistsNeedsAReadableFile) {
  root.WriteFile("drives/c/scope/a.txt", "x");
  EXPECT_EQ(FileExists("C:\\scope\\a.txt"), 1);
  // The file was written in lower case, so the lookup has to ignore case as Windows does.
  EXPECT_EQ(FileExists("C:\\SCOPE\\A.TXT"), 1);
  EXPECT_EQ(FileExists("C:\\scope\\b.txt"), 0);
  EXPECT_EQ(FileExists("C:\\scope"), 0);
  EXPECT_EQ(FileExists(""), 0);
  EXPECT_EQ(FileExists(nullptr), 0);
}

}  // namespace
