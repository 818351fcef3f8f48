// The DISPlay, SYSTem and root instrument commands in process: what a command sets, what the
// query then answers, and the errors of bad parameters. The display controls are still stand-ins
// in the database, so each test declares the ones it reads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string_view>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/instrument_info.h"
#include "core/options.h"
#include "core/run_state.h"
#include "core/user_messages.h"
#include "display/text_win.h"
#include "platform/os/config.h"
#include "remote/commands/command_stubs.h"
#include "platform/os/vfs.h"
#include "platform/ui/printing.h"
#include "remote/lang/pxl_reporter.h"
#include "remote/lang/pxl_scan.h"
#include "remote/commands/instrument_neighbours.h"
#include "remote/commands/tests/setting_commands_fixture.h"
#include "remote/lan/tests/lan_test_support.h"
#include "remote/remote_session.h"
#include "remote/remote_support.h"
#include "settings/colour_schemes.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"
#include "settings/utility_controls.h"

namespace instrument_commands_test {

using setting_test::SettingCommands;
using settings_test::F;
using settings_test::I;
using settings_test::V;

// The tests send a command on the internal session, take its error, apply the pending changes and
// then compare a query's reply or a control's value. Replies that are blocks or run over several
// lines are read through the socket server instead. Controls come from kits that a test declares
// for itself, and presses are counted from the notifications those controls raise. Calls that
// would leave the command layer end in a fake instrument, which records them in static lists.
// Those lists, the configuration and the run state outlive a test, so whoever changes them clears
// or restores them.
constexpr int32_t kDisplay = 24;

// The screen image export writes a small file of its own; the last call is kept.
struct sExportCall {
  std::string path;
  // The -1 defaults match no value that the tests expect, so an export that never ran cannot pass
  // for a real one.
  int32_t format = -1, area = -1, palette = -1;
  bool factors = false;
};
sExportCall g_export;
// The length 9 is given because the text holds a zero byte, at which a plain C string would end.
// The zero, the newline and the semicolon show that a block carries bytes which would otherwise
// end a text or a message.
const std::string kFakeImage = std::string("PCX\0\n;img", 9);

// Stands in for the instrument around the command handlers. Its records are static because the
// fixture hands the object itself over on installing it, and the tests then read the lists without
// a pointer to it. The fixture empties only the two run lists; a test that uses one of the others
// clears it first.
class cFakeInstrument : public cInstrumentCommandNeighbours {
 public:
  bool SaveScreenImage(const std::string& path, int32_t format, bool factors, int32_t area,
                       int32_t palette) override {
    // The call passes the factors flag before area and palette, while the record keeps it last, so
    // the order differs here on purpose.
    g_export = {path, format, area, palette, factors};
    plat::vfs::CreateDirectories("C:\\scope\\temp");
    return plat::vfs::ReplaceFileContents(path, kFakeImage);
  }
  void ShowRunStateMessage(int32_t code) override { runState.push_back(code); }
  void ShowRunStopState(int32_t running) override { runButtons.push_back(running); }
  // The view's dialog table ends at 40; 44 opens all of it.
  bool RunDialogCommand(int32_t index) override {
    // The index is recorded before it is judged, so a refused dialog also leaves a trace. Indices
    // 41 to 43 are refused although 44 is taken.
    dialogs.push_back(index);
    return (index >= 0 && index <= 40) || index == 44;
  }
  bool SendMainWindowCommand(uint32_t id) override {
    windowCommands.push_back(id);
    return true;
  }
  // Chips 0 and 2 pass their report, chip 1 fails it, chip 3 is missing.
  bool RunConverterChipReport(int32_t chip, bool* passed) override {
    reports.push_back(chip);
    // A missing chip returns false and leaves the verdict unwritten, which keeps it apart from
    // chip 1, whose report runs and fails.
    if (chip == 3) return false;
    *passed = chip != 1;
    return true;
  }
  static inline std::vector<int32_t> reports;
  static inline std::vector<int32_t> runState;
  static inline std::vector<int32_t> runButtons;
  static inline std::vector<int32_t> dialogs;
  static inline std::vector<uint32_t> windowCommands;
};

class InstrumentCommands : public SettingCommands {
 protected:
  void SetUp() override {
    SettingCommands::SetUp();
    InitUserMessages();
    InitTextWins();
    cFakeInstrument::runState.clear();
    cFakeInstrument::runButtons.clear();
    // The fake goes in after the base set-up and comes out before the base tear-down, so it is in
    // place only while the fixture beneath it is up.
    InstallInstrumentCommandNeighbours(std::make_unique<cFakeInstrument>());
  }
  void TearDown() override {
    InstallInstrumentCommandNeighbours(nullptr);
    SettingCommands::TearDown();
  }
  // Sends `message` to the socket server and reads until `done` holds.
  std::string OverSocket(const std::string& message,
                         const std::function<bool(const std::string&)>& done) {
    // Each call opens a connection of its own, which closes on return. A failed send gives an
    // empty string, so the caller's comparison fails rather than waits.
    lan_test::Client c(SocketPort());
    if (!c.Send(message)) return {};
    // The caller's test has to recognise a complete reply. For a binary block it must go by
    // length, since a newline can be part of the data.
    return c.ReadUntil(done);
  }
};

// The service commands switched on for the life of one test.
struct ServiceCommandsOn {
  ServiceCommandsOn() { plat::config::Set(kServiceCommandsKey, "1"); }
  // Switching off in the destructor also covers a test that an ASSERT leaves early.
  ~ServiceCommandsOn() { plat::config::Set(kServiceCommandsKey, "0"); }
};

// ---- display

// The display controls the commands read, as the display settings will have them.
struct DisplayKit {
  // The kit has to stay the first member: members are initialised in the order they are declared,
  // and each control below is made by it.
  settings_test::Kit kit;
  sControl* connect = kit.OneOfN(kDisplay, 0, {0, 1}, 1, 1);
  sControl* time = kit.Float(kDisplay, 1, 0.1f, 40.0f, 0.1f, 1.0f);
  sControl* grids = kit.OneOfN(kDisplay, 2, {1, 2, 4}, 1, 1);
  sControl* graticule = kit.OneOfN(kDisplay, 5, {0, 1}, 1, 1);
  sControl* mode = kit.OneOfN(kDisplay, 6, {0, 1, 5}, 1, 1);
  sControl* grade = kit.OneOfN(kDisplay, 7, {0, 1}, 0, 0);
  // The edited colour offers the display's own list of editable colours.
  sControl* entry = kit.OneOfN(
      kDisplay, 10, {std::begin(kEditableColours), std::end(kEditableColours)}, 21, 21);
  sControl* hue = kit.Int(kDisplay, 11, 0, 360, 1, 0);
  sControl* saturation = kit.Int(kDisplay, 12, 0, 100, 1, 0);
  sControl* luminosity = kit.Int(kDisplay, 13, 0, 100, 1, 0);
  sControl* intensity = kit.Int(kDisplay, 14, 0, 100, 1, 50);
  sControl* resetAll = kit.Momentary(kDisplay, 15);
  sControl* resetEntry = kit.Momentary(kDisplay, 16);
  sControl* apply = kit.Momentary(kDisplay, 17);
  sControl* results = kit.OneOfN(kDisplay, 22, {0, 1}, 0, 0);
  sControl* labels = kit.OneOfN(kDisplay, 23, {0, 1}, 0, 0);
  DisplayKit() {
    // Installing waits for the constructor's body, when the member initialisers have added all the
    // controls. Clearing the notifications afterwards lets the press counts of a test start at
    // zero.
    kit.Install();
    settings_test::Notifies().clear();
  }
};

TEST_F(InstrumentCommands, DisplaySettingsAnswerAsTheirFormsSay) {
  DisplayKit d;
  struct Case {
    const char* command;
    int error;
    const char* query;
    const char* reply;
  } cases[] = {
      {":DISP:GRAT:NUMB 3", -224, ":DISP:GRAT:NUMB?", "1"},
      {":DISP:GRAT:NUMB 4", 0, ":DISP:GRAT:NUMB?", "4"},
      {":DISP:GRAT:SPL ON", 0, ":DISP:GRAT:NUMB?", "2"},
      {":DISP:GRAT:SPL OFF", 0, ":DISP:GRAT:SPL?", "0"},
      {":DISP:GRAT FRAM", 0, ":DISP:GRAT?", "FRAM"},
      {":DISP:GRAT GRID", 0, ":DISP:GRAT?", "GRID"},
      {":DISP:CONN OFF", 0, ":DISP:CONN?", "0"},
      {":DISP:LAB ON", 0, ":DISP:LAB?", "1"},
      {":DISP:PERS MIN", 0, ":DISP:PERS?", "MIN"},
      {":DISP:PERS INF", 0, ":DISP:PERS?", "INF"},
      {":DISP:PERS 2.5", 0, ":DISP:PERS:TIME?", "2.5"},  // in the time's own form
      {":DISP:ROW 40", -222, ":DISP:ROW?", "26"},
      {":DISP:ROW 3", 0, ":DISP:ROW?", "3"},
      {":DISP:COL 120", -222, ":DISP:COL?", "98"},
      {":DISP:COL 91", 0, ":DISP:COL?", "91"},
      {":DISP:DCOL DCH", -224, ":DISP:SCOL? GRID", "GRID,0,0,0"},
      {":DISP:SCOL CHAN1,120,50,40", 0, ":DISP:SCOL? CHAN1", "CHAN1,120,50,40"},
  };
  // The cases run in order on one set of controls, so a refused command is checked against what
  // the earlier ones left: 3 graticules give -224 and the number stays 1. A row of 40 reports -222
  // and the query then answers 26; a column of 120 likewise answers 98.
  for (const Case& c : cases) {
    Internal(c.command);
    EXPECT_EQ(Error(), c.error) << c.command;
    Settle();
    const std::string reply = Ask(c.query);
    // Only the start of the reply is compared, so a number may go on after the digits given in the
    // table.
    EXPECT_EQ(reply.rfind(c.reply, 0), 0u) << c.command << " then " << c.query << ": " << reply;
  }
  EXPECT_NEAR(F(d.time), 2.5f, 1e-6);
  // The time is still 2.5 s from the table above. The minimum has to change both controls: the
  // mode goes to 0 and the time down to 0.1 s, the lowest value its control allows.
  Internal(":DISP:PERS MIN");
  Settle();
  EXPECT_EQ(V(d.mode), 0);
  EXPECT_NEAR(F(d.time), 0.1f, 1e-6) << "the minimum persistence keeps 0.1 s";
  Internal(":SYST:LONG ON;:DISP:PERS?");
  // The long form is asked for in the same message as the query, which turns MIN into MINIMUM.
  EXPECT_EQ(Ask(":SYST:LONG ON;:DISP:PERS?"), "MINIMUM");
}

// The display's setup string replays as queries of the colours a user can edit: reading it
// leaves no error behind.
TEST_F(InstrumentCommands, TheDisplaySetupLeavesNoError) {
  DisplayKit d;
  const std::string setup = Ask(":DISP:SET?");
  // One colour entry is looked for by name, so that an empty setup reply could not pass as one
  // without errors.
  EXPECT_NE(setup.find(":DISP:SCOL WOV,"), std::string::npos) << setup;
  EXPECT_EQ(Error(), 0) << setup;
  EXPECT_EQ(Error(), 0) << setup;
}

TEST_F(InstrumentCommands, ResettingColoursPressesTheResetsAndApplies) {
  DisplayKit d;
  // Without a parameter the command resets every colour through control 15 and applies the result
  // through control 17.
  Internal(":DISP:DCOL");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(settings_test::CountNotifies(kDisplay, 15), 1) << "every colour reset";
  EXPECT_EQ(settings_test::CountNotifies(kDisplay, 17), 1) << "then applied";
  // With a colour named, the command first selects its entry, 31 for the grid, and then presses
  // the reset of that one entry, control 16. The apply count reaches 2 because the first command's
  // press is still counted.
  Internal(":DISP:DCOL GRID");
  Settle();
  EXPECT_EQ(V(d.entry), 31);
  EXPECT_EQ(settings_test::CountNotifies(kDisplay, 16), 1) << "the selected entry reset";
  EXPECT_EQ(settings_test::CountNotifies(kDisplay, 17), 2);
  // The counts start again from zero, so the last check proves that the refused colour pressed
  // nothing.
  settings_test::Notifies().clear();
  Internal(":DISP:DCOL DCH");
  EXPECT_EQ(Error(), -224) << "no digital channels on this model";
  EXPECT_EQ(settings_test::CountNotifies(kDisplay, 17), 0) << "nothing pressed";
}

// ---- hardcopy

TEST_F(InstrumentCommands, HardcopyOptionsSetThePrintSettingsAndAnswerInTheSessionsForm) {
  settings_test::Kit kit;
  constexpr int32_t kPrintOptions = 35;
  sControl* area = kit.OneOfN(kPrintOptions, 91, {0, 1}, 0, 0);
  sControl* image = kit.OneOfN(kPrintOptions, 92, {0, 1}, 0, 0);
  sControl* factors = kit.OneOfN(kPrintOptions, 93, {0, 1}, 0, 0);
  kit.Install();
  // The third case sets the long form and the header in the same message as its query, so the
  // reply carries the full header path. The fourth turns the header off again before the cases
  // that follow.
  struct Case {
    const char* command;
    const char* query;
    const char* reply;
  } cases[] = {
      {":HARD:AREA GRAT", ":HARD:AREA?", "GRATICULE"},
      {":HARD:AREA SCR", ":HARD:AREA?", "SCREEN"},
      {":HARD:AREA GRAT", ":SYST:LONG ON;:SYST:HEAD ON;:HARD:AREA?", ":HARDCOPY:AREA GRATICULE"},
      {":SYST:HEAD OFF;:HARD:IMAG INV", ":HARD:IMAG?", "INVERT"},
      {":HARD:FACT ON", ":HARD:FACT?", "1"},
  };
  for (const Case& c : cases) {
    Internal(c.command);
    EXPECT_EQ(Error(), 0) << c.command;
    Settle();
    EXPECT_EQ(Ask(c.query), c.reply) << c.command;
  }
  // All three controls started at 0, so each 1 is the work of a command: graticule only, inverted
  // image and factors included.
  EXPECT_EQ(V(area), 1);
  EXPECT_EQ(V(image), 1);
  EXPECT_EQ(V(factors), 1);
}

// The printers by number and name: the list marks the default, a selection by number or name
// makes another the default, and a number or name no printer has is refused.
TEST_F(InstrumentCommands, HardcopyListsThePrintersAndChoosesTheDefault) {
  // The printer list lives in the configuration, so the old value is kept here and written back at
  // the end of the test.
  const std::string before = plat::config::Get("print.printer", "PDF");
  plat::config::Set("print.printer", "first, second");
  // Printers count from 0 here but from 1 in the commands: index 1 is the printer that the list
  // shows as number 2.
  ASSERT_TRUE(ui::print::SetDefaultPrinter(1));
  // The list comes as a count followed by one line for each printer, so the first newline does not
  // end it. Reading goes on until the mark of the default, which stands on the last line.
  EXPECT_EQ(OverSocket(":SYST:LONG ON;:HARD:PRIN?\n",
                       [](const std::string& r) { return r.find("DEFAULT") != std::string::npos; }),
            "2\n1,\"first\"\n2,\"second\",DEFAULT\n");
  struct Case {
    const char* command;
    int error;
    const char* defaultAfter;
  } cases[] = {
      {":HARD:DPR 1", 0, "1,\"first\",DEF"},
      {":HARD:DPR \"second\"", 0, "2,\"second\",DEF"},
      {":HARD:DPR 3", -222, "2,\"second\",DEF"},
      {":HARD:DPR 0", -222, "2,\"second\",DEF"},
      {":HARD:DPR \"no such printer\"", -151, "2,\"second\",DEF"},
  };
  for (const Case& c : cases) {
    Internal(c.command);
    EXPECT_EQ(Error(), c.error) << c.command;
    // The default is read back after refused selections too: number 0, number 3 and an unknown
    // name leave the second printer chosen. A bad number gives -222, a bad name -151.
    EXPECT_EQ(Ask(":SYST:LONG OFF;:HARD:DPR?"), c.defaultAfter) << c.command;
  }
  const std::string text = "Lumetra printer test\nDefault printer: second";
  // The text has 44 characters, so the reply opens with #244. These four characters and the
  // closing newline are the 5 added to the length.
  EXPECT_EQ(OverSocket(":HARD:TEST?\n",
                       [&](const std::string& r) { return r.size() >= text.size() + 5; }),
            "#2" + std::to_string(text.size()) + text + "\n");
  // With no printers configured the list is just its count, 0, and the default printer's query
  // answers an empty text.
  plat::config::Set("print.printer", "");
  EXPECT_EQ(Ask(":HARD:PRIN?"), "0");
  EXPECT_EQ(Ask(":HARD:DPR?"), "");
  plat::config::Set("print.printer", before);
}

TEST_F(InstrumentCommands, ColourGradeLevelsAreFourteenZerosWithoutADatabase) {
  EXPECT_EQ(Ask(":DISP:CGR:LEV?"), "0,0,0,0,0,0,0,0,0,0,0,0,0,0");
}

TEST_F(InstrumentCommands, ScreenDataIsTheExportedGraticuleImageAsABlock) {
  // The image has 9 bytes, so the block starts with #19: one length digit, then the length. The
  // reader waits for the whole block and one newline more, because the image holds a newline
  // itself.
  const std::string block = "#1" + std::to_string(kFakeImage.size()) + kFakeImage;
  const std::string got = OverSocket(":DISP:DATA?\n", [&](const std::string& r) {
    return r.size() >= block.size() + 1;
  });
  EXPECT_EQ(got, block + "\n");
  // A query without parameters stands for PCX, the graticule, normal colours and the factors
  // included. The second query names the opposite of each, so no parameter can be ignored
  // unnoticed.
  EXPECT_EQ(g_export.format, 1) << "PCX";
  EXPECT_EQ(g_export.area, 1) << "the graticule";
  EXPECT_EQ(g_export.palette, 0);
  EXPECT_TRUE(g_export.factors);
  OverSocket(":DISP:DATA? BMP,SCR,OFF,INV\n",
             [&](const std::string& r) { return r.size() >= block.size() + 1; });
  EXPECT_EQ(g_export.format, 0);
  EXPECT_EQ(g_export.area, 0);
  EXPECT_EQ(g_export.palette, 1);
  EXPECT_FALSE(g_export.factors);
}

// The user text window draws what is written while it is shown; what it drew is kept here.
class cDrawnText : public cTextWinNeighbours {
 public:
  void DrawText(int32_t, int32_t, int32_t, std::string_view text, int32_t, int32_t, bool,
                int32_t) override {
    // The text arrives as a view, which need not outlive the call, so a copy is kept.
    drawn.emplace_back(text);
  }
  static inline std::vector<std::string> drawn;
};

TEST_F(InstrumentCommands, UserTextWindowTakesLinesAndStringsAtTheCursor) {
  sTextWin* user = FindTextWin("User");
  ASSERT_NE(user, nullptr);
  cDrawnText::drawn.clear();
  InstallTextWinNeighbours(std::make_unique<cDrawnText>());
  // The window is hidden first, so that only the string command can be what brings it back.
  HideTextWin(user);
  // The literal is split after the control character because the compiler would otherwise take the
  // c as another hexadecimal digit. The string sent has four characters, so the cursor moves from
  // column 5 to column 9.
  Internal(":DISP:ROW 2;:DISP:COL 5;:DISP:STR \"ab\x01" "c\"");
  EXPECT_EQ(Error(), 0);
  EXPECT_TRUE(IsTextWinShown(user)) << "text sent for the screen shows";
  EXPECT_EQ(Ask(":DISP:ROW?"), "2");
  EXPECT_EQ(Ask(":DISP:COL?"), "9");
  ASSERT_FALSE(cDrawnText::drawn.empty());
  EXPECT_EQ(cDrawnText::drawn.back(), "ab c") << "a control character is a blank";
  // Beyond the limits a string is refused and a line starts at the top.
  Internal(":DISP:ROW 26;:DISP:COL 98;:DISP:STR \"y\"");
  EXPECT_EQ(Error(), 0);
  // The line leaves the cursor in column 0, although it stood at 98 before.
  Internal(":DISP:LINE \"x\"");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Ask(":DISP:COL?"), "0");
  Internal(":DISP:TEXT BLAN");
  EXPECT_EQ(Error(), 0);
  // This test installed the drawing neighbours itself, so it takes them out itself.
  InstallTextWinNeighbours(nullptr);
}

// Every form of the DISPlay, SYSTem and root headers built here: its error, and the start of its
// reply (null: the form answers nothing). Block and streamed replies are tested on their own.
TEST_F(InstrumentCommands, EveryFormAnswersAsItsHeaderSays) {
  DisplayKit d;
  // A second kit adds the one preferences control this test needs beside the display controls.
  settings_test::Kit preferences;
  preferences.OneOfN(kGroupPreferences, 22, {0, 1}, 1, 1);
  preferences.Install();
  // The rows build on each other: a query answers what the commands above it set. MAX gives 4
  // graticules, for example, after which the split query answers 0, and single persistence reads
  // back as MIN.
  struct Case {
    const char* message;
    int error;
    const char* reply;
  } cases[] = {
      {":DISP:CGR ON", 0, nullptr},           {":DISP:CGR?", 0, "1"},
      {":DISP:CGR:LEV?", 0, "0,0"},           {":DISP:COL 4", 0, nullptr},
      {":DISP:COL?", 0, "4"},                 {":DISP:CONN ON", 0, nullptr},
      {":DISP:CONN?", 0, "1"},                {":DISP:DCOL", 0, nullptr},
      {":DISP:DCOL CHAN2", 0, nullptr},       {":DISP:DCOL 39", 0, nullptr},
      {":DISP:GRAT GRID", 0, nullptr},        {":DISP:GRAT?", 0, "GRID"},
      {":DISP:GRAT:INT 40", 0, nullptr},      {":DISP:GRAT:INT?", 0, "40"},
      {":DISP:GRAT:NUMB MAX", 0, nullptr},    {":DISP:GRAT:NUMB?", 0, "4"},
      {":DISP:GRAT:NUMB 0", -224, nullptr},   {":DISP:GRAT:SPL?", 0, "0"},
      {":DISP:LAB OFF", 0, nullptr},          {":DISP:LAB?", 0, "0"},
      {":DISP:LAY:MBAR OFF", 0, nullptr},     {":DISP:LAY:MBAR?", 0, "0"},
      {":DISP:LAY:MRES ON", 0, nullptr},      {":DISP:LAY:MRES?", 0, "1"},
      {":DISP:LINE \"a\"", 0, nullptr},     {":DISP:PERS:TIME 1", 0, nullptr},
      {":DISP:PERS SING", 0, nullptr},        {":DISP:PERS?", 0, "MIN"},
      {":DISP:ROW MIN", 0, nullptr},          {":DISP:ROW?", 0, "0"},
      {":DISP:ROW -1", -222, nullptr},        {":DISP:SCOL WOV,1,2,3", 0, nullptr},
      {":DISP:SCOL? WOV", 0, "WOV,1,2,3"},    {":DISP:STR \"b\"", 0, nullptr},
      {":DISP:TEXT BLAN", 0, nullptr},        {":DISP:TEXT ON", -224, nullptr},
      {":SYST:DATE 1,JAN,2001", 0, nullptr},  {":SYST:DATE?", 0, "01 JAN 2001"},
      {":SYST:DEB OFF", 0, nullptr},          {":SYST:DEB?", 0, "0"},
      {":SYST:DSP \"x\"", 0, nullptr},      {":SYST:DSP?", 0, "\""},
      {":SYST:ERR? STR", 0, "0,"},                {":SYST:HEAD OFF", 0, nullptr},
      {":SYST:HEAD?", 0, "0"},                {":SYST:IIC:WRIT CHAN1,\"0x50 1 0\"", 0, nullptr},
      {":SYST:KVIB:ADDR?", 0, "7"},           {":SYST:LANG VANTOR", 0, nullptr},
      {":SYST:LANG?", 0, "VANTOR"},           {":SYST:LONG OFF", 0, nullptr},
      {":SYST:LONG?", 0, "0"},                {":SYST:TIME 1,2,3", 0, nullptr},
      {":SYST:TIME?", 0, "01,02,03"},         {":AV? CHAN", 0, ""},
      {":MOD?", 0, "7"},                      {":SER?", 0, ""},
      {":SELF:SCOPETEST?", 0, "no test,"},    {":SELF:CANC", 0, nullptr},
      {":VIEW HIST", 0, nullptr},            {":BLAN FUNC2", 0, nullptr},
      {":STOR:WAV CHAN1,CHAN2", -224, nullptr}, {":PRIN", 0, nullptr},
      // The attenuator test without a board that has it, the hardware items and the channel
      // lists of a model without digital channels.
      {":SELF:ASET CHAN1,2", 0, nullptr},     {":SELF:ATTENSET? CHAN2", 0, ""},
      {":AV? ETR", 0, ""},                    {":AV? LTR", 0, ""},
      {":AV? CHAN", 0, "\"channel 1a\","},    {":VIEW \"@0\"", -224, nullptr},
      {":BLAN \"@0:3\"", -224, nullptr},
  };
  for (const Case& c : cases) {
    const std::string reply = Ask(c.message);
    EXPECT_EQ(Error(), c.error) << c.message;
    Settle();
    // A null reply is not compared at all, and an empty one matches any reply because only the
    // start is checked. Such rows test the error alone.
    if (c.reply) EXPECT_EQ(reply.rfind(c.reply, 0), 0u) << c.message << ": " << reply;
  }
}

// ---- system

TEST_F(InstrumentCommands, ClockCommandsSetTheInstrumentsDateAndTime) {
  // The year 98 is taken as 1998, while 2040 is out of range. The day is checked against its month
  // and year: 31 February is refused, but 29 February 2004 is a real date in a leap year.
  struct Case {
    const char* command;
    int error;
    const char* query;
    const char* reply;
  } cases[] = {
      {":SYST:DATE 5,MAR,2003", 0, ":SYST:DATE?", "05 MAR 2003"},
      {":SYST:DATE 5,3,98", 0, ":SYST:DATE?", "05 MAR 1998"},
      {":SYST:DATE 5,3,2040", -222, ":SYST:DATE?", "05 MAR 1998"},
      {":SYST:DATE 5,13,2001", -222, ":SYST:DATE?", "05 MAR 1998"},
      {":SYST:DATE 31,FEB,2003", -222, ":SYST:DATE?", "05 MAR 1998"},
      {":SYST:DATE 0,1,2003", -222, ":SYST:DATE?", "05 MAR 1998"},
      {":SYST:TIME 13,5,9", 0, ":SYST:TIME?", "13,05,09"},
      {":SYST:TIME 24,0,0", -222, ":SYST:DATE?", "05 MAR 1998"},
      {":SYST:TIME 0,60,0", -222, ":SYST:DATE?", "05 MAR 1998"},
      {":SYST:DATE 29,FEB,2004", 0, ":SYST:DATE?", "29 FEB 2004"},
  };
  for (const Case& c : cases) {
    Internal(c.command);
    EXPECT_EQ(Error(), c.error) << c.command;
    // The date must still be 5 March 1998 after each refused command, the refused times included,
    // so a bad value changes no part of it.
    EXPECT_EQ(Ask(c.query), c.reply) << c.command;
  }
}

TEST_F(InstrumentCommands, ErrorQueryAnswersTheScreensTextByItsForm) {
  struct Case {
    const char* query;
    const char* reply;
  } cases[] = {
      {":SYST:ERR? STR", "41,\"Waveform data is not valid.\""},
      {":SYST:ERR? STR", "41,\"Waveform data is not valid.\""},
      {":SYST:ERR? NUMB", "41"},
  };
  for (const Case& c : cases) {
    // The code is queued afresh for each case because the query takes it off the queue. The second
    // query then finds nothing and answers 0.
    ReportCodeToSessions(41);
    EXPECT_EQ(Ask(c.query), c.reply) << c.query;
    EXPECT_EQ(Ask(":SYST:ERR? STR"), "0,\"No error\"") << c.query;
  }
}

// An error a client reads leaves the other sessions' queues only where it is their head; the
// instrument's own reads leave the clients' queues alone.
TEST_F(InstrumentCommands, ErrorQueryDropsOnlyTheSameErrorFromOtherSessions) {
  sPxlReporter* internal = RemoteSession(kInternalSession).reporter;
  sPxlReporter* lan = RemoteSession(kLanSession).reporter;
  ASSERT_NE(internal, nullptr);
  ASSERT_NE(lan, nullptr);
  // Reading through the reporter takes the entry off its queue. The last part of the test relies
  // on that: once -222 has been read here, the internal session's next error is 41 again.
  const auto head = [](sPxlReporter* r) {
    char text[kPxlErrorTextMax] = {};
    int16_t n = 0;
    r->read_error(r, sizeof text, &n, text);
    return n;
  };
  const auto overSocket = [&](const std::string& query) {
    return OverSocket(query + "\n", [](const std::string& r) { return r.find('\n') != r.npos; });
  };
  // The code goes into both queues. The client reads its own copy, and the copy at the head of the
  // internal queue goes with it.
  ReportCodeToSessions(41);
  EXPECT_EQ(overSocket(":SYST:ERR? NUMB"), "41\n");
  EXPECT_EQ(head(internal), 0) << "the same error is gone from the other queue";
  // Now -222 stands in front of the next 41 in the internal queue. The client's read of 41 finds a
  // different error at that head and leaves the queue as it is.
  internal->report(internal, PXL_ERR_OUT_OF_RANGE);  // its own -222
  ReportCodeToSessions(41);
  EXPECT_EQ(overSocket(":SYST:ERR? NUMB"), "41\n");
  EXPECT_EQ(head(internal), -222) << "another session's own error stays";
  ReportCodeToSessions(41);
  EXPECT_EQ(Ask(":SYST:ERR? NUMB"), "41");
  EXPECT_EQ(head(lan), 41) << "the instrument's own read leaves the client's queue alone";
}

TEST_F(InstrumentCommands, ScreenTextIsCutAndCanBeRemoved) {
  Internal(":SYST:DSP \"" + std::string(100, 'x') + "\"");
  EXPECT_TRUE(WasShown(29));
  const sUserMessage* shown = GetUserMessage(208);
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(shown->text, nullptr);
  // Of the 100 characters sent, 86 are kept.
  EXPECT_EQ(std::string(shown->text), std::string(86, 'x'));
  Internal(":SYST:DSP \"a\tb\"");
  // A tab is replaced by a blank, as control characters are in the user text window.
  EXPECT_EQ(std::string(GetUserMessage(208)->text), "a b");
  Internal(":SYST:DSP \"\"");
  // An empty string takes the message off the screen rather than showing an empty one, so 208 must
  // be gone from the active messages.
  for (int32_t n : ActiveUserMessages()) EXPECT_NE(n, 208) << "the text is gone";
}

TEST_F(InstrumentCommands, LanguageEndsTheMessage) {
  // The identity query stands behind the language command in the same message and gets no reply:
  // the rest of the message is dropped. The next message is answered as usual.
  EXPECT_EQ(Ask(":SYST:LANG STAN;*IDN?"), "");
  EXPECT_EQ(Ask(":SYST:LANG?"), "VANTOR");
}

TEST_F(InstrumentCommands, DebugLogSettingsAnswerInTheHeadersCase) {
  Internal(":SYST:DEB ON,FILE,\"x\",APP");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Ask(":SYST:DEB?"), "1,FILE,\"x\",APP");
  // Only the last keyword depends on the form: APP in the short one, APPEND in the long one.
  EXPECT_EQ(Ask(":SYST:LONG ON;:SYST:DEB?"), "1,FILE,\"x\",APPEND");
  Internal(":SYST:LONG OFF");
  // The log is still open from the first command, so switching it on again reports 115. It has to
  // be switched off before it can be started anew.
  Internal(":SYST:DEB ON");
  EXPECT_EQ(Error(), 115) << "Debug already in use.";
  Internal(":SYST:DEB OFF");
  EXPECT_EQ(Ask(":SYST:DEB?"), "0");
}

TEST_F(InstrumentCommands, HeaderHelpLeavesOutWhatTheModelLacks) {
  // Reading stops when the text received so far ends in a newline.
  const auto done = [](const std::string& r) { return !r.empty() && r.back() == '\n'; };
  const std::string all = OverSocket(":SYST:HELP:HEAD?\n", done);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.find(":DIGital"), std::string::npos) << "no digital channels on this model";
  EXPECT_NE(all.find(":CHANnel1:OFFSet"), std::string::npos);
  // The plain list leaves out the TESTLIMITS headers; they come only when the query asks for them
  // by that word.
  EXPECT_EQ(all.find("TESTLIMITS"), std::string::npos);
  EXPECT_NE(all.find(":ACQuire:MODE"), std::string::npos) << all.substr(0, 400);
  const std::string limits = OverSocket(":SYST:HELP:HEAD? TESTLIMITS\n", done);
  EXPECT_NE(limits.find("TESTLIMITS"), std::string::npos);
}

// ---- the learn string

std::string BlockOf(const std::string& reply) {
  // A block is a #, one digit that tells how many length digits follow, those digits and then the
  // data. In #19 the length has one digit and is 9, so the data start at offset 3. Anything that
  // does not start as a block gives an empty string.
  if (reply.size() < 2 || reply[0] != '#') return {};
  const size_t digits = static_cast<size_t>(reply[1] - '0');
  const size_t length = std::stoul(reply.substr(2, digits));
  return reply.substr(2 + digits, length);
}

TEST_F(InstrumentCommands, LearnStringRestoresTheSetup) {
  const auto block = [](const std::string& r) {
    if (r.size() < 2 || r[0] != '#') return false;
    const size_t digits = static_cast<size_t>(r[1] - '0');
    // The first comparison keeps the length from being parsed before all its digits are in. With 8
    // digits and 20584 bytes of data the reply is complete at 20595 characters, the closing
    // newline included.
    return r.size() > 2 + digits && r.size() >= 2 + digits + std::stoul(r.substr(2, digits)) + 1;
  };
  // The recall works out the decimations this model allows; the other tests expect the whole
  // stand-in list back.
  sControl* decimation = FindControl(kGroupAcquisition, 6);
  ASSERT_TRUE(decimation && decimation->value && decimation->value->oneofn.allowed);
  // The set is copied by value, since the recall changes the one that the control points to.
  const sSignalSet allowed = *decimation->value->oneofn.allowed;
  struct Restore {
    sControl* c;
    sSignalSet s;
    // Writing the set back in the destructor also covers the ASSERT checks below, which leave the
    // test at once when they fail.
    ~Restore() { *c->value->oneofn.allowed = s; }
  } restore{decimation, allowed};
  Internal(":CHAN1:SCAL 0.2");
  const std::string learn = BlockOf(OverSocket(":SYST:SET?\n", block));
  // The length is fixed: the message below repeats it in its block header. The first byte, 6, is
  // the learn revision.
  ASSERT_EQ(learn.size(), 20584u);
  EXPECT_EQ(learn[0], 6);
  Internal(":CHAN1:SCAL 0.5");
  Settle();
  // The changed scale has to be seen before the setup is sent back; otherwise the final 0.2 could
  // be the value that was never changed.
  ASSERT_EQ(Ask(":CHAN1:SCAL?"), "5.00E-01");
  // The header gives 8 length digits, 00020584. The error query follows on the same connection, so
  // its reply shows that the setup has been dealt with and how it ended.
  const std::string sent = ":SYST:SET #800020584" + learn + "\n:SYST:ERR? STR\n";
  const std::string error = OverSocket(sent, [](const std::string& r) { return r.find('\n') != std::string::npos; });
  EXPECT_EQ(error, "0,\"No error\"\n");
  Settle();
  EXPECT_EQ(Ask(":CHAN1:SCAL?"), "2.00E-01");
}

TEST_F(InstrumentCommands, BadLearnStringsKeepTheSetup) {
  Internal(":CHAN1:SCAL 0.5");
  Settle();
  struct Case {
    const char* what;
    std::string block;
    int32_t message;
    // The handler's own entry in the session's error queue. Message 112 reaches the queue
    // through the instrument's message path (not part of this fixture), so the handler adds none;
    // message 119 has no queue entry and the handler reports "Too much data" instead.
    int error;
  } cases[] = {
      {"length 1 modulo 4 without the file revision", std::string(5, '\x06'), 112, 0},
      {"learn revision above 20", std::string(1, '\x15') + std::string(99, '\0'), 112, 0},
      {"more than an image", std::string(1, '\x06') + std::string(20584 + 3, '\0'), 119, -223},
      {"cut short", std::string(1, '\x06') + std::string(1000, '\0'), 112, 0},
      {"binary noise", std::string(1, '\x06') + std::string(20583, '\xA5'), 112, 0},
      {"empty", std::string(), 112, 0},
  };
  for (const Case& c : cases) {
    setting_test::Shown().clear();
    // The block header is built from the size: 20588 bytes give #520588 and the empty block gives
    // #10.
    const std::string digits = std::to_string(c.block.size());
    const std::string sent = ":SYST:SET #" + std::to_string(digits.size()) + digits + c.block +
                             "\n:SYST:ERR? STR\n";
    const std::string error =
        OverSocket(sent, [](const std::string& r) { return r.find('\n') != std::string::npos; });
    EXPECT_TRUE(WasShown(c.message)) << c.what;
    // Only the number in front of the error text is compared.
    EXPECT_EQ(std::atoi(error.c_str()), c.error) << c.what << ": " << error;
    Settle();
    // The scale set before the loop must survive each bad block, so a refused setup is not applied
    // in part.
    EXPECT_EQ(Ask(":CHAN1:SCAL?"), "5.00E-01") << c.what;
  }
}

// ---- root

TEST_F(InstrumentCommands, RootCommandsRefuseWhatTheModelLacks) {
  // The model of this fixture has no digital channels, pods or buses, so their names are refused
  // as bad parameters. Setup registers 12 and -1 are refused in the same way.
  struct Case {
    const char* command;
    int error;
  } cases[] = {
      {":VIEW DIG3", -224}, {":BLAN POD1", -224}, {":VIEW ALL", -224},
      {":REC:SET 12", -224}, {":RECALL:SETUP -1", -224}, {":DIG DIG2", -224},
      {":SERV:SER \"X\"", -113},
      {":VIEW \"@0:3\"", -224}, {":BLAN \"@0\"", -224}, {":VIEW BUS2", -224},
      {":BLAN DIGITAL15", -224},
  };
  for (const Case& c : cases) {
    Internal(c.command);
    EXPECT_EQ(Error(), c.error) << c.command;
  }
}

TEST_F(InstrumentCommands, BlankAllLeavesTheDigitalChannels) {
  settings_test::Kit kit;
  // Everything starts out shown, with the value 1, so each 0 after the command is its own doing.
  sControl* histogram = kit.OneOfN(kGroupHistogram, 0, {0, 1}, 1, 1);
  std::vector<sControl*> functions, memories;
  for (int32_t f = 0; f < 4; ++f) functions.push_back(kit.OneOfN(FunctionGroup(4 + f), 0, {0, 1}, 1, 1));
  // Controls 2 to 5 of this group switch the four waveform memories on and off.
  for (int32_t m = 0; m < 4; ++m) memories.push_back(kit.OneOfN(kGroupFiles, 2 + m, {0, 1}, 1, 1));
  sControl* selected = kit.OneOfN(kGroupFiles, 50, {0, 1, 2, 3}, 0, 0);
  sControl* digital = kit.OneOfN(kGroupDigital, 0, {0, 1}, 1, 1);
  kit.Install();
  (void)selected;
  Internal(":BLAN ALL");
  EXPECT_EQ(Error(), 0);
  Settle();
  EXPECT_EQ(V(histogram), 0);
  for (sControl* f : functions) EXPECT_EQ(V(f), 0);
  for (sControl* m : memories) EXPECT_EQ(V(m), 0);
  EXPECT_EQ(V(digital), 1) << "digital channels are kept";
  Internal(":VIEW WMEM3");
  Settle();
  // The selection counts from 0, so memory 3 is entry 2. Viewing it both selects the memory and
  // shows it again.
  EXPECT_EQ(V(selected), 2);
  EXPECT_EQ(V(memories[2]), 1);
}

// The main view's dialogs by keyword: each keyword opens the view's dialog it names (the view's
// table has no display layout and no pod tabs, so its index runs behind the keywords' numbers).
TEST_F(InstrumentCommands, DialogKeywordsOpenTheViewsDialogsByNumber) {
  // The dialog commands belong to the service commands, which stay on until this object goes out
  // of scope at the end of the test.
  ServiceCommandsOn on;
  // The number of a keyword and the index of its dialog are not the same: 3 opens dialog 2, as
  // DLAY does, while 0 and 44 open the dialogs of the same number.
  struct Case {
    const char* command;
    int32_t index;
    int error;
  } cases[] = {
      {":DEB:DIAL NONE", 0, 0},         {":DEB:DIAL ACQ", 1, 0},       {":DEB:DIAL DLAY", 2, 0},
      {":DEB:DIAL GRAT", 3, 0},         {":DEB:DIAL FUNC2", 11, 0},    {":DEB:DIAL RINT", 15, 0},
      {":DEBUG:DIALOG CHANNEL3", 27, 0}, {":DEB:DIAL POD2TAB", 29, 0},  {":DEB:DIAL BUS1TAB", 32, 0},
      {":DEB:DIAL HOR", 34, 0},         {":DEB:DIAL TRIG", 35, 0},     {":DEB:DIAL ETRIG", 36, 0},
      {":DEB:DIAL USER", 37, 0},        {":DEB:DIAL VOIC", 38, 0},     {":DEB:DIAL EYE_DEF", 39, 0},
      {":DEB:DIAL UTIL", 14, 0},        {":DEB:DIAL ALL", 44, 0},
      // The keywords' numbers stand for them.
      {":DEB:DIAL 0", 0, 0},            {":DEB:DIAL 3", 2, 0},         {":DEB:DIAL 44", 44, 0},
  };
  for (const Case& c : cases) {
    cFakeInstrument::dialogs.clear();
    Internal(c.command);
    EXPECT_EQ(Error(), c.error) << c.command;
    // Comparing the whole list shows that the command opened one dialog and no second one.
    EXPECT_EQ(cFakeInstrument::dialogs, std::vector<int32_t>{c.index}) << c.command;
  }
  for (const char* bad : {":DEB:DIAL NOSUCH", ":DEB:DIAL 45", ":DEB:DIAL -1"}) {
    cFakeInstrument::dialogs.clear();
    Internal(bad);
    EXPECT_NE(Error(), 0) << bad;
    // A bad keyword or number is turned down before the view is asked: the fake records even the
    // indices it refuses, and here it has none.
    EXPECT_TRUE(cFakeInstrument::dialogs.empty()) << bad;
  }
}

// The quick measurement runs as the main window's menu command runs it.
TEST_F(InstrumentCommands, QuickMeasureSendsTheMainWindowsFleetmeasCommand) {
  constexpr uint32_t kFleetmeasMenuCommand = 32436;
  // The fixture does not empty this list, so it is cleared here before the single expected command
  // is compared.
  cFakeInstrument::windowCommands.clear();
  Internal(":MEASure:QMEasure");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(cFakeInstrument::windowCommands, std::vector<uint32_t>{kFleetmeasMenuCommand});
}

// :DEBug:CONTrol sets a control as its kind takes a value: whole-number kinds cut the value
// (not round it), a press ignores it, a text control is left, a missing control is a conflict.
TEST_F(InstrumentCommands, DebugControlSetsAnyControlByItsKind) {
  ServiceCommandsOn on;
  settings_test::Kit kit;
  // One control of each kind is declared: a press, a choice, a whole number, a double, a float and
  // a text.
  kit.Momentary(kGroupRunActions, 1);
  sControl* choice = kit.OneOfN(40, 1, {0, 1, 2, 3}, 0, 0);
  kit.Int(40, 2, -10, 10, 1, 0);
  kit.Double(40, 3, -10, 10, 0.001, 0);
  kit.Float(40, 4, -10, 10, 0.001f, 0);
  sControl* text = kit.Text(40, 5, 8, 0);
  kit.Install();
  settings_test::Notifies().clear();
  // The value 7 means nothing to a press; the control is pressed once whatever number is sent.
  Internal(":DEBUG:CONTROL 43,1,7");
  EXPECT_EQ(Error(), 0);
  Settle();
  EXPECT_EQ(settings_test::CountNotifies(kGroupRunActions, 1), 1) << "pressed once";
  struct Case {
    const char* command;
    int32_t id;
    double want;
  } cases[] = {
      {":DEB:CONT 40,1,2.9", 1, 2},   {":DEB:CONT 40,2,5.9", 2, 5},
      {":DEB:CONT 40,2,-3.9", 2, -3}, {":DEB:CONT 40,3,1.25", 3, 1.25},
      {":DEB:CONT 40,4,-0.5", 4, -0.5},
  };
  for (const Case& c : cases) {
    Internal(c.command);
    EXPECT_EQ(Error(), 0) << c.command;
    Settle();
    // The choice is read by its own helper; the number kinds are read as doubles, which takes in
    // the whole-number one as well.
    EXPECT_DOUBLE_EQ(c.id == 1 ? V(choice) : GetControlDouble(40, c.id), c.want) << c.command;
  }
  // Setting a text control reports no error, unlike a control that does not exist, which gives
  // -221.
  Internal(":DEB:CONT 40,5,3");
  EXPECT_EQ(Error(), 0);
  EXPECT_STREQ(text->value->text.buffer, "") << "a text control is left as it is";
  Internal(":DEB:CONT 99,0,0");
  EXPECT_EQ(Error(), -221) << "no such control";
}

TEST_F(InstrumentCommands, SingleSetsTheSweepAndPressesSingle) {
  settings_test::Kit kit;
  sControl* sweep = kit.OneOfN(kGroupTrigger, 0, {0, 1, 2}, 0, 0);
  kit.Momentary(kGroupRunActions, 3);
  kit.Install();
  settings_test::Notifies().clear();
  Internal(":SING");
  EXPECT_EQ(Error(), 0);
  Settle();
  // The sweep starts at 0, so the 1 comes from the command, which also presses the single key
  // once.
  EXPECT_EQ(V(sweep), 1);
  EXPECT_EQ(settings_test::CountNotifies(kGroupRunActions, 3), 1);
}

// Without an acquisition thread the digitize ends at once, as stopped.
TEST_F(InstrumentCommands, DigitizeShowsHowTheAcquisitionEnded) {
  // The run state outlives the test, so it is saved here and put back at the end.
  const int32_t before = GetRunState();
  SetRunState(0);
  Internal(":DIG CHAN1");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(cFakeInstrument::runState, std::vector<int32_t>{33});
  // The instrument was already stopped, so the run and stop keys need no change; only message 33
  // tells how the digitize ended.
  EXPECT_TRUE(cFakeInstrument::runButtons.empty());
  SetRunState(before);
}

// A digitize interrupts a run for good: the next commit must not restart acquisition, or the
// record read after it would be a later one.
TEST_F(InstrumentCommands, DigitizeLeavesARunningInstrumentStopped) {
  const int32_t before = GetRunState();
  SetRunState(1);
  Internal(":DIG");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(GetRunState(), 0);
  // This time the instrument was running, so the keys are told once that it has stopped.
  EXPECT_EQ(cFakeInstrument::runButtons, std::vector<int32_t>{0});
  SetRunState(before);
}

TEST_F(InstrumentCommands, SerialNumbersAndTheProductId) {
  Internal(":SER WIN95,\"ABC\"");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Ask(":SER? WIN95"), "ABC");
  // This serial number is cut as well: of 30 characters 23 are kept.
  Internal(":SER WIN95,\"" + std::string(30, 'P') + "\"");
  EXPECT_EQ(Ask(":SER? WIN95"), std::string(23, 'P'));
}

// The serial number is a field of *IDN?: a text that would split the identity's comma-separated
// form, or cut its reply short, is refused and the number stays; anything else is kept as sent.
TEST_F(InstrumentCommands, ASerialNumberThatWouldBreakTheIdentityIsRefused) {
  // The number found at the start serves as the expected one for each refused text, and it is
  // written back after the loop.
  const std::string before = g_InstrumentInfo.GetSerialNumber();
  const struct {
    const char* sent;
    int error;
    const char* kept;  // null: the number before
  } cases[] = {
      {":SER \"X,Y\"\",Z\"", -224, nullptr},
      {":SER \",\"", -224, nullptr},
      {":SER FRAM,\"A,B\"", -224, nullptr},
      {":SER \"A\tB\"", -224, nullptr},
      {":SER \"US12;34\"\"5\"", 0, "US12;34\"5"},
      {":SER \"MY 123-4_Q\"", 0, "MY 123-4_Q"},
      // Cut to 11 characters first (10 are kept): a comma beyond them does not reach the number.
      {":SER \"ABCDEFGHIJK,L\"", 0, "ABCDEFGHIJ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    // Each case starts from the same number, so a refused text is checked against that and not
    // against what the case before it left.
    Internal(":SER \"" + before + "\"");
    Internal(c.sent);
    EXPECT_EQ(Error(), c.error);
    EXPECT_EQ(Ask(":SER?"), c.kept ? c.kept : before);
  }
  Internal(":SER \"" + before + "\"");
}

// A test that renames the frame leaves the next one the serial number it found: the identity is
// process-wide while each test runs on a fresh root (the preamble's frame field carried the
// name into later tests).
class FrameRenamed : public SettingCommands {
 public:
  // The test framework's base class leaves the body pure virtual. An empty one lets a test make an
  // object of this class by hand.
  void TestBody() override {}
  void RenameAndFinish(const char* serial) {
    // The framework does not run this object, so the set-up and tear-down that it would call
    // around a test are called here.
    SetUp();
    Internal(std::string(":SER \"") + serial + "\"");
    EXPECT_EQ(Ask(":SER?"), serial);
    TearDown();
  }
};

// A plain test without a fixture: the renaming goes through one full set-up and tear-down of its
// own, and the serial number is compared only after that has ended.
TEST(InstrumentCommandsFixture, TheNextTestFindsTheSerialNumberAsBefore) {
  const std::string before = g_InstrumentInfo.GetSerialNumber();
  FrameRenamed().RenameAndFinish("text");
  EXPECT_EQ(g_InstrumentInfo.GetSerialNumber(), before);
}

TEST_F(InstrumentCommands, SelfTestBeforeAnyTest) {
  EXPECT_EQ(Ask(":SELF:SCOPETEST?"), "no test,NO_DATA,time unknown");
  // Without a self-test manager none starts; the parser's empty-unit code reports nothing.
  Internal(":SELF:SCOPETEST");
  EXPECT_EQ(Error(), 0);
  Internal(":SELF:CANC");
  EXPECT_EQ(Error(), 0);
}

// The converter chip report answers the report's verdict; a chip outside 0-3 never reaches the
// board, and one the board lacks is refused.
TEST_F(InstrumentCommands, TheConverterChipReportAnswersItsVerdict) {
  ServiceCommandsOn on;
  struct sCase {
    const char* query;
    const char* reply;  // null: refused
    // Chip 3 is reached and found missing, while 4 and -1 are stopped before the board is asked.
    // Both refusals answer -222, so this list is what tells them apart.
    std::vector<int32_t> reached;
  };
  const sCase cases[] = {{":DEB:OST:TEST? 0", "Ostrel Test OK", {0}},
                         {":DEBUG:OSTREL:TEST? 1", "Failed BIST or Reg Test", {1}},
                         {":DEB:OST:TEST? 3", nullptr, {3}},
                         {":DEB:OST:TEST? 4", nullptr, {}},
                         {":DEB:OST:TEST? -1", nullptr, {}}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.query);
    // The list is static, so it is emptied to hold the calls of one query only.
    cFakeInstrument::reports.clear();
    const std::string reply = Ask(c.query);
    if (c.reply) {
      EXPECT_EQ(reply, c.reply);
      EXPECT_EQ(Error(), 0);
    } else {
      EXPECT_EQ(reply, "");
      EXPECT_EQ(Error(), -222) << "data out of range";
    }
    EXPECT_EQ(cFakeInstrument::reports, c.reached);
  }
}

TEST_F(InstrumentCommands, StoreSetupPassesTheRegisterOn) {
  Internal(":STOR:SET 12");
  // Register 12 is refused by the recall command but not by this one, which hands the number on
  // without checking its range.
  EXPECT_NE(Error(), -224) << "the save-setup control decides";
  Internal(":STOR:SET SETUP3");
  EXPECT_EQ(Error(), 0);
}

// ---- attenuator test and available hardware

constexpr int32_t kTwoChannelModel = 5;  // two channels and the external input

// A board with the attenuator test and a hardware-item set of its own.
class cAttenuatorBoard : public cFakeInstrument {
 public:
  bool HasAttenuatorTest() override { return hasTest; }
  bool AttenuatorTestResults(sAttenuatorTestResults* results) override {
    // Without results the query answers an empty text and no error, even for an input the model
    // lacks.
    if (!hasResults) return false;
    *results = {{{3, 9, 4}, {1}, {}, {5, 2}, {8}}};
    return true;
  }
  sHardwareItems AvailableHardwareItems() override { return items; }
  // The switches and items are static, so a test can change them after the board has been
  // installed and its ownership given away.
  static inline bool hasTest = true, hasResults = true;
  static inline sHardwareItems items;
};

class AttenuatorAndHardware : public InstrumentCommands {
 protected:
  void SetUp() override {
    InstrumentCommands::SetUp();
    // An earlier test may have changed these static values, so they go back to a board with a
    // test, with results and with no items. The board then takes the place of the fake that the
    // base set-up installed.
    cAttenuatorBoard::hasTest = cAttenuatorBoard::hasResults = true;
    cAttenuatorBoard::items = {};
    InstallInstrumentCommandNeighbours(std::make_unique<cAttenuatorBoard>());
    serviceMode_ = g_CmdSwitches.serviceMode;
  }
  void TearDown() override {
    // The service mode is process-wide, so the value saved in the set-up is put back whatever a
    // test did to it.
    g_CmdSwitches.serviceMode = serviceMode_;
    InstrumentCommands::TearDown();
  }
  int32_t serviceMode_ = 0;
};

TEST_F(AttenuatorAndHardware, TheAttenuatorTestRunsOnlyOnABoardWithItInServiceMode) {
  // The controls start at source 6 and value 3, so finding both unchanged means that nothing was
  // set. CHAN2 is source 1, counted from 0, the external input is 4, and a command without a
  // parameter chooses 5 with the value 0.
  struct Case {
    bool hasTest;
    int32_t serviceMode;
    const char* command;
    int presses;
    int32_t source, value;
  } cases[] = {
      {true, 1, ":SELF:ATTENSET CHAN2,7", 1, 1, 7},
      {true, 1, ":SELF:ASET", 1, 5, 0},
      {true, 1, ":SELFTEST:ASET EXT", 1, 4, 0},
      {true, 0, ":SELF:ATTENSET CHAN2,7", 0, 6, 3},
      {false, 1, ":SELF:ATTENSET CHAN2,7", 0, 6, 3},
  };
  for (const Case& c : cases) {
    // A fresh kit for each case brings the controls back to their starting values.
    settings_test::Kit kit;
    sControl* source = kit.OneOfN(kGroupSelfTest, 11, {0, 1, 2, 3, 4, 5, 6}, 6, 6);
    sControl* value = kit.Int(kGroupSelfTest, 13, 0, 1000, 1, 3);
    kit.Momentary(kGroupSelfTest, 10);
    kit.Install();
    settings_test::Notifies().clear();
    cAttenuatorBoard::hasTest = c.hasTest;
    g_CmdSwitches.serviceMode = c.serviceMode;
    Internal(c.command);
    // No error is reported even when the board has no test or the service mode is off; the command
    // then simply does nothing.
    EXPECT_EQ(Error(), 0) << c.command;
    Settle();
    EXPECT_EQ(settings_test::CountNotifies(kGroupSelfTest, 10), c.presses) << c.command;
    EXPECT_EQ(V(source), c.source) << c.command;
    EXPECT_EQ(settings_test::I(value), c.value) << c.command;
  }
}

TEST_F(AttenuatorAndHardware, AttenuatorResultsAnswerTheLargestValueOfEachInstalledInput) {
  // Each answer is the largest value in the list of its input: 3, 9 and 4 give 9 for channel 1,
  // and the empty list of channel 3 gives 0. On the two-channel model the external input takes the
  // fourth list, 5 and 2, which belongs to channel 4 on the other model.
  struct Case {
    int32_t model;
    bool hasResults;
    const char* query;
    const char* answer;  // null: the query is refused with -224
  } cases[] = {
      {kVelmarModel, true, ":SELF:ATTENSET?", "CHAN1,9,CHAN2,1,CHAN3,0,CHAN4,5"},
      {kVelmarModel, true, ":SELF:ASET? CHAN2", "CHAN2,1"},
      {kVelmarModel, true, ":SELF:ASET? ALL", "CHAN1,9,CHAN2,1,CHAN3,0,CHAN4,5"},
      {kVelmarModel, true, ":SELF:ASET? MAX", ""},
      {kVelmarModel, true, ":SELF:ASET? EXT", nullptr},
      {kVelmarModel, false, ":SELF:ASET?", ""},
      {kVelmarModel, false, ":SELF:ASET? EXT", ""},
      {kTwoChannelModel, true, ":SELF:ASET?", "CHAN1,9,CHAN2,1,EXT,5"},
      {kTwoChannelModel, true, ":SELF:ASET? EXTERNAL", "EXT,5"},
      {kTwoChannelModel, true, ":SELF:ASET? CHAN3", nullptr},
  };
  for (const Case& c : cases) {
    UseModel(c.model);
    cAttenuatorBoard::hasResults = c.hasResults;
    const std::string answer = Ask(c.query);
    if (c.answer) {
      EXPECT_EQ(answer, c.answer) << c.query;
      EXPECT_EQ(Error(), 0) << c.query;
    } else {
      // An input is refused only while there are results to answer with; the case without results
      // above gives an empty reply instead.
      EXPECT_EQ(Error(), -224) << c.query;
    }
  }
}

TEST_F(AttenuatorAndHardware, AvailableNamesTheItemsOfEachKind) {
  // Each bit is one item: the bit number modulo 4 gives the input and the number divided by 4 the
  // letter, so bit 5 is 2b and bit 15 is 4d. The second and third words list the items of the two
  // trigger kinds, and the fourth marks those named as triggers: bit 8 is set there, so it reads
  // as trigger 1c, while bit 0 is not and stays channel 1a.
  cAttenuatorBoard::items = {0x0003u | 1u << 5 | 1u << 15, 0x0101u, 0x0006u, 0x0100u | 0x0004u};
  struct Case {
    const char* query;
    const char* answer;
  } cases[] = {
      {":AV? CHAN", "\"channel 1a\",\"channel 2a\",\"channel 2b\",\"channel 4d\""},
      {":AVAILABLE? ETRIGGERS", "\"channel 1a\",\"trigger 1c\""},
      {":AV? LTR", "\"channel 2a\",\"trigger 3a\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(c.query), c.answer) << c.query;
  cAttenuatorBoard::items = {};
  // With no items at all the reply is empty.
  EXPECT_EQ(Ask(":AV? CHAN"), "");
}

// The syntax of a header names only the keywords the model offers.
TEST_F(AttenuatorAndHardware, HeaderSyntaxLeavesOutTheKeywordsTheModelLacks) {
  constexpr int32_t kMixedSignalModel = 17;
  // The three models differ in what they offer: the external input, the digital channels and
  // channels 3 and 4. Each flag tells whether the matching keyword must appear in the syntax text.
  struct Case {
    int32_t model;
    bool external, digital, upperChannels;
  } cases[] = {
      {kVelmarModel, false, false, true},
      {kTwoChannelModel, true, false, false},
      {kMixedSignalModel, false, true, true},
  };
  for (const Case& c : cases) {
    UseModel(c.model);
    const std::string syntax = Ask(":SYST:HELP:SYNT? \":TRIG:EDGE:SOUR\"");
    ASSERT_EQ(syntax.rfind("\":TRIGger:EDGE:SOURce CHANnel1|CHANnel2|", 0), 0u) << syntax;
    EXPECT_EQ(syntax.find("EXTernal") != std::string::npos, c.external) << c.model;
    EXPECT_EQ(syntax.find("DIGital0|") != std::string::npos, c.digital) << c.model;
    EXPECT_EQ(syntax.find("CHANnel4") != std::string::npos, c.upperChannels) << c.model;
    EXPECT_NE(syntax.find("LINE"), std::string::npos) << "keywords of every model stay";
    // The pods come and go with the digital channels, so the same flag decides for the blank
    // command.
    const std::string blank = Ask(":SYST:HELP:SYNT? \":BLAN\"");
    EXPECT_EQ(blank.find("POD1") != std::string::npos, c.digital) << c.model;
  }
}

// Until the self-test framework names them, the installed inputs are the channel items.
TEST_F(InstrumentCommands, AvailableChannelsAreTheInstalledInputsByDefault) {
  // Taking the fake out leaves the default answers, which are built from the channels of the
  // current model: four here and two after the model is changed. The trigger list stays empty.
  InstallInstrumentCommandNeighbours(nullptr);
  EXPECT_EQ(Ask(":AV? CHAN"), "\"channel 1a\",\"channel 2a\",\"channel 3a\",\"channel 4a\"");
  EXPECT_EQ(Ask(":AV? ETR"), "");
  UseModel(kTwoChannelModel);
  EXPECT_EQ(Ask(":AV? CHAN"), "\"channel 1a\",\"channel 2a\"");
}

}  // namespace instrument_commands_test
