/*
 * Keeps the program's menus as indented text outlines and builds menu handles from them on
 * request. MakeResources joins the outlines from shared parts and menu-specific lines, and
 * Resources keeps the result for the rest of the run. LoadMenuResource looks an outline up by id,
 * ParseOutline turns it into a flat list of lines with depths, and Build turns that list into
 * nested menus by recursion. In an outline two blanks make a level, "-" is a separator, a number
 * at the end is the command id, a final " *" sets the check mark, and a line without a number
 * opens a sub-menu.
 */
#include "gui/menu_resources.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/menu.h"

namespace {

// Parts that more than one menu shows, written from depth 0; Nest puts them deeper.
constexpr const char* kControlCommands =
    "&Run 32395\n&Stop 32396\n&Clear Display 32397\n-\n&Default Setup 32398\n"
    "&Factory Default 32653\n&Undo Default Setup 32503\n-\n&Autoscale 32399\n"
    "U&ndo Autoscale 32400\n";
// A part may hold a heading with its own items. Nest(kZoom, 1) puts the heading at depth 1 and its
// three commands at depth 2, so the whole sub-menu moves together.
constexpr const char* kZoom = "&Zoom\n  &Instructions... 32470\n  &Undo 32471\n  &Redo 32472\n";
// Shared by menus 652 and 655. The main menu's "Setup" lists the same commands under shorter
// texts, so a changed id has to be changed there as well.
constexpr const char* kSetupInputs =
    "Setup Channel &1... 32429\nSetup Channel &2... 32430\nSetup Channel &3... 32431\n"
    "Setup Channel &4... 32432\nSetup &External Trigger... 32501\n-\n&Digital... 32564\n";
// The "~" before "More" and "2-Source" stand for blanks that belong to the text. Real blanks there
// would be counted as indentation and push the heading to a deeper level than its items.
constexpr const char* kMeasureFront =
    "&Markers... 32405\n-\n&Fleetmeas+ 32436\n"
    "&Delete\n  &All Measurements 32538\n  -\n  Measurement &1 32534\n"
    "  Measurement &2 32535\n  Measurement &3 32536\n  Measurement &4 32537\n"
    "  Measurement &5 32649\n"
    "-\n"
    "&Voltage\n  V &p-p 32348\n  V m&in 32349\n  V m&ax 32350\n  -\n"
    "  V a&vg 32351\n  V &rms 32355\n  -\n  V amp&td 32352\n  V &base 32353\n"
    "  V t&op 32354\n  -\n  Ov&ershoot 32303\n  Pre&shoot 32302\n  -\n"
    "  ~~~~~~~~&More\n    V &upper 32358\n    V &middle 32359\n    V &lower 32360\n"
    "    -\n    &Area 32304\n"
    "&Time\n"
    "  ~~~~~~~&2-Source\n    &Setup time 32624\n    &Hold time 32625\n"
    "    &Delta time 32416\n    &Phase 32614\n    -\n    &Advanced 32620\n"
    "  &Rise time 32340\n  &Fall time 32341\n  -\n  &Period 32343\n"
    "  Fr&equency 32342\n  -\n  + &width 32414\n  - w&idth 32415\n"
    "  &Duty cycle 32417\n  -\n  &T min 32357\n  T &max 32356\n"
    "&Frequency Domain\n  FFT &freq 32413\n  FFT &mag 32412\n  -\n"
    "  FFT &delta freq 32424\n  FFT d&elta mag 32411\n";
// Used two levels down in the main menu and menu 651, but one level down in menu 2301, so its
// depths have to stay relative to 0.
constexpr const char* kJitterClockAndData =
    "&Clock\n  &Time Interval Error (TIE) 32621\n  Cyc-cyc &jitter 32618\n"
    "  &N-cycle jitter 32623\n  Cyc-cyc + &width 32632\n  Cyc-cyc - w&idth 32633\n"
    "  Cyc-cyc &duty cycle 32619\n"
    "&Data\n  &Time Interval Error (TIE) 32622\n  &Data rate 32628\n"
    "  &Unit interval 32629\n";
// Begins with a separator, so it is meant to follow other items at the same level.
constexpr const char* kMeasureBack =
    "-\nM&easurement Thresholds... 32408\nC&ustomize Fleetmeas+... 32387\n";

// Every line of an outline part `depth` levels deeper.
std::string Nest(const char* part, int depth) {
  // Two blanks per level has to agree with the division by 2 in ParseOutline.
  const std::string indent(static_cast<size_t>(2 * depth), ' ');
  std::string out;
  for (const char* p = part; *p;) {
    const char* end = std::strchr(p, '\n');
    // A last line without a newline ends at the terminator. It still gets a newline in the result,
    // so the next part joined to it starts on a line of its own.
    if (!end) end = p + std::strlen(p);
    out += indent;
    out.append(p, end);
    out += '\n';
    // Steps over the newline, or stays on the terminator so that the loop ends.
    p = *end ? end + 1 : end;
  }
  return out;
}

struct sMenuResource {
  int32_t id;
  std::string outline;
};

// The main menu has several depth 0 lines, its bar entries, of which "Clock" is a command without
// a sub-menu. The other outlines have a single depth 0 heading, so their real items lie in the
// sub-menu at position 0 of the loaded menu. The same command may stand in several menus (32398 is
// in the main menu, 647 and 649), and its text and check mark are written separately in each.
std::vector<sMenuResource> MakeResources() {
  return {
      {kMainMenuResource,
       "&File\n"
       "  &Load\n    &Setup... 32391\n    &Waveform... 32392\n"
       "  &Save\n    &Setup... 32393\n    &Waveform... 32394\n    S&creen... 32504\n"
       "    &To Waveform Memory... 32442\n"
       "  -\n  &Print... 57607\n  &E-mail Screen... 697\n  -\n  &Minimize 32660\n"
       "  E&xit 57665\n"
       "&Control\n" + Nest(kControlCommands, 1) + "  -\n" + Nest(kZoom, 1) +
       "&Setup\n"
       "  Channel &1... 32429\n  Channel &2... 32430\n  Channel &3... 32431\n"
       "  Channel &4... 32432\n  &External Trigger... 32501\n  -\n  &Digital... 32564\n  -\n"
       "  &Horizontal... 32389\n  &Trigger... 32390\n  -\n  &Acquisition... 32403\n"
       "  D&isplay... 32434\n  -\n  &Waveform Memory... 32442\n"
       "&Measure\n" + Nest(kMeasureFront, 1) +
       "  &Eye Pattern\n    Eye &height 32577\n    Eye &width 32578\n    Eye &jitter 32581\n"
       "    &Crossing % 32579\n    &Q-factor 32580\n    &Duty cycle distortion 32582\n"
       "  &Jitter\n    &Jitter Setup... 32639\n    -\n" + Nest(kJitterClockAndData, 2) +
       "  &Internal... 32636\n" + Nest(kMeasureBack, 1) +
       "&Analyze\n"
       "  &Math/FFT... 32406\n  &Histogram... 32575\n  M&ask Test... 32583\n  -\n"
       "  &Jitter... 32639\n  &High Speed Serial Data... 32680\n"
       "  &Low Speed Serial Data... 32685\n  &USB Test... 32616\n  M&1 Jitter Analysis... 32656\n"
       "&Utilities\n"
       "  &Calibration... 32439\n  &Self Test... 32440\n  -\n  &Uxtend... 2412\n"
       "  &GPIB Setup... 32441\n  &Voice Control... 32602\n  &Web Control... 32615\n  -\n"
       "  &Upgrade Software... 32505\n  Upgrade &Notification... 32612\n  -\n"
       "  User &Preferences... 32607\n  -\n"
       "  In&ternal\n    &Debug... 32443\n    &Test Dialog... 32453\n"
       "    &GPIB Command... 32630\n    &I2C Dialog... 32609\n"
       "    &Select Help Language... 32500\n    -\n"
       "    Di&alogs\n      Optimize Sp&eed 32460 *\n      Optimize Sp&ace 32461\n      -\n"
       "      &No Timeout 32462 *\n      &5 Second Timeout 32463\n"
       "      &10 Second Timeout 32464\n"
       "&Help\n  &Contents... 57666\n  Select Language... 32500\n  &About Lumetra... 57664\n"
       "C&lock 32572\n"},
      {642,
       "&Annotation\n  &Change Annotation Text... 32527\n  -\n"
       "  C&olor\n    &Measurement Icons Color 32546 *\n"
       "    Channel &1, Function 1 Color 32539\n    Channel &2, Function 2 Color 32540\n"
       "    Channel &3, Function 3 Color 32541\n    Channel &4, Function 4 Color 32542\n"
       "    &Digital Channel Color 32677\n    &Selected Digital Channel Color 32678\n"
       "    &Waveform Memory Color 32543\n    M&arker Color 32544\n    W&indow Color 32545\n"
       "    -\n    &Opaque Background 32547 *\n    &Transparent Background 32549\n"
       "    I&nverted Background 32548\n    -\n    O&utline 32550\n"
       "  &Font\n    &Small 32551\n    &Large 32552 *\n  -\n"
       "  &Add Annotation 32526\n  Co&py Annotation 32608\n  &Delete Annotation 32528\n  -\n"
       "  D&elete All Annotations 32529\n"},
      {646, "Acquisition\n  Setup &Acquisition... 32403\n  Setup &Display... 32434\n"},
      {647, "Control\n" + Nest(kControlCommands, 1) + Nest(kZoom, 1)},
      {648,
       "Dialogs\n  &Opaque Dialogs 32449 *\n  &Translucent Dialogs 32450\n"
       "  T&ransparent Dialogs 32451\n  -\n  &Multiple Active Dialogs 32452\n"},
      {649,
       "General\n  &Print... 700\n  -\n  &Default Setup 32398\n  &Factory Default 32653\n"
       "  &Undo Default Setup 32503\n  &Autoscale 32399\n  U&ndo Autoscale 32400\n  -\n"
       "  &Connect Dots 32499 *\n  D&elayed Sweep 32498\n"
       "  Display M&ode\n    &Normal 32584\n    &Color Grade 32576\n    &Vastview 2406\n"
       "  &Number Of Grids\n    &1 32654 *\n    &2 32613\n    &4 32655\n"
       "  Pe&rsistence\n    &Minimum 32481 *\n    &Variable 32482\n    &Infinite 32483\n  -\n"
       "  A&veraging 32479\n  In&terpolation 32506\n"
       "  &Sampling\n    &Normal Real Time 32476 *\n    &Peak Detect 32477\n"
       "    &High Resolution 32650\n    &Equivalent Time 32478\n  -\n"
       "  Undo &Zoom 32471\n  Redo Zoo&m 32472\n  -\n  Add Annotat&ion 32530\n"
       "  &Labels 32638\n  -\n  &Help... 57666\n  Credits... 593\n"},
      {650,
       "Marker\n  Markers &Off 32512 *\n  Markers &Track Waveforms 32513\n"
       "  Markers &Manual Placement 32514\n  Markers T&rack Measurements 32515\n"},
      {651,
       "Measurement\n" + Nest(kMeasureFront, 1) +
       "  &Eye Pattern\n    Eye height 32577\n    Eye width 32578\n    Eye jitter 32581\n"
       "    Crossing % 32579\n    Q-factor 32580\n    Duty cycle distortion 32582\n"
       "  &Jitter\n    Jitter Setup... 32639\n    -\n" + Nest(kJitterClockAndData, 2) +
       Nest(kMeasureBack, 1)},
      {652,
       "Scale\n" + Nest(kSetupInputs, 1) +
       "  -\n  Setup &Horizontal... 32389\n  -\n  &Math/FFT... 32406\n"
       "  &Waveform Memory... 32442\n  &Histogram... 32575\n  M&eas Trend... 32639\n"
       "  &Jitter Spectrum... 32639\n"},
      {653,
       "Signal\n  &Setup Signal... 32525\n  -\n  S&ave Waveform... 32562\n"
       "  &Display On 32563 *\n  &Labels 32638\n  Autoscale Vertical 2423\n"},
      {654,
       "Trigger\n  Trigger &Mode\n    &Edge 32484 *\n    &Glitch 32485\n    &Advanced 32486\n"
       "  Trigger &Sweep\n    &Auto 32487 *\n    &Triggered 32488\n    &Single 32489\n"
       "  Trigger S&ource\n    Channel &1 32492 *\n    Channel &2 32493\n"
       "    Channel &3 32494\n    Channel &4 32495\n    &External 32502\n    -\n"
       "    Digital &0 32661\n    Digital &1 32662\n    Digital &2 32663\n"
       "    Digital &3 32664\n    Digital &4 32665\n    Digital &5 32666\n"
       "    Digital &6 32667\n    Digital &7 32668\n    Digital &8 32669\n"
       "    Digital &9 32670\n    Digital &10 32671\n    Digital &11 32672\n"
       "    Digital &12 32673\n    Digital &13 32674\n    Digital &14 32675\n"
       "    Digital &15 32676\n    -\n    &Aux 32496\n    &Line 32497\n"
       "  Trigger &Edge\n    &Rising 32490 *\n    &Falling 32491\n"},
      {655, "Vertical\n" + Nest(kSetupInputs, 1)},
      {656,
       "Horizontal\n  Roll Mode 2422\n  &Delayed Sweep 32498\n  -\n  &Left Reference 32531\n"
       "  &Center Reference 32532 *\n  &Right Reference 32533\n"},
      {709,
       "Mask Test\n  &Enable Mask Test 32603\n  -\n  &Align Mask 32596\n  C&lear Mask 32605\n"
       "  -\n  &Invert Mask 32597\n  &Use File Setup When Aligning 32606\n"
       "  A&veraging 32598 *\n  -\n  &Start Mask Test 32590 *\n  S&top Mask Test 32589\n  -\n"
       "  &Clear Display 32397\n  Position To First Failure 2424\n"},
      {710, "Color Grade\n  &Enable Color Grade 32585\n  -\n  &Clear Display 32397\n"},
      {711,
       "Histogram\n  &Enable Histogram 32588\n  -\n  &Vertical 32591\n"
       "  &Horizontal 32592 *\n  -\n  &Default Window 32604\n  -\n  &Clear Display 32397\n"},
      {809, "&Status Label\n  &Jitter Setup... 32639\n"},
      {870, "Navigation\n  Real Time Eye... 32687\n  Serial Search... 32686\n"},
      {2299, "&Signal Label\n  &Change Label Text... 32527\n"},
      {2301,
       "Jitter Meas\n"
       "  &Timing\n    ~~~~~~~&2-Source\n      &Setup time 32624\n      &Hold time 32625\n"
       "      &Phase 32614\n      -\n      &Advanced 32620\n"
       "    &Period 32343\n    &Frequency 32342\n    -\n    + &width 32414\n"
       "    - w&idth 32415\n    &Duty cycle 32417\n    -\n    &Rise time 32340\n"
       "    &Fall time 32341\n" + Nest(kJitterClockAndData, 1)},
      {2302,
       "Specific Meas\n  Meas Title 32643\n  -\n  Track with &Markers 32644\n"
       "  &Delete Measurement 32645\n  Change &Source... 32647\n  Change &Thresholds... 32648\n"
       "  &Customize... 32646\n  &Zoom To Min 32657\n  &Zoom To Max 32658\n"},
      {2303,
       "Sample Display Mode\n  Sample &Rate (Sa/s) 32651 *\n  Sample &Time (s/Sa) 32652\n"},
      {2316,
       "Configure Probe System\n  &User Defined Probe 2330\n  -\n  Connect Adapter 2318\n"
       "  Connect Adapter 2320\n  Connect Adpater 2322\n  Connect Adapter 2354\n"
       "  Connect Adapter 2356\n  -\n  User Defined Probe &Head List 2328\n"
       "  User Defined &Scaling 2324\n  &Auto Zero Probe 2392\n"},
      {2420, "Signal\n  Set to Max 32682\n  &Set to Min 32684\n  Set to Default 2421\n"},
  };
}

const std::vector<sMenuResource>& Resources() {
  // Built on the first call and never changed afterwards, which keeps the text pointers handed out
  // by MenuResourceText valid until the program ends.
  static const std::vector<sMenuResource> resources = MakeResources();
  return resources;
}

// One outline line after parsing. With neither command nor separator set it is a sub-menu heading,
// and the lines below it with a greater depth are its contents; id means something only when
// command is set.
struct sLine {
  int depth;
  std::string text;
  UINT id;
  bool command;
  bool checked;
  bool separator;
};

// The order of the steps matters: indentation, "~", separator, check mark, then id. For example "
// &Large 32552 *" has four blanks and so depth 2, loses " *" and becomes checked, then gives id
// 32552 and the text "&Large". The "&" stays in the text because the menu uses it to mark the
// access key.
std::vector<sLine> ParseOutline(const char* outline) {
  std::vector<sLine> lines;
  std::string all(outline);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    size_t indent = line.find_first_not_of(' ');
    // Clears the flags and the id, since the steps below only ever set them.
    sLine l{};
    // Two blanks make a level.
    l.depth = static_cast<int>(indent / 2);
    // The depth is already taken, so blanks made from "~" cannot change it: "  ~~~~~~~~&More"
    // stays at depth 1, where ten real blanks would give 5.
    std::string body = line.substr(indent);
    // A text's own leading blanks ("        &More") are written as "~".
    for (char& c : body) {
      // Only the leading run is replaced; a "~" further on stays as it is.
      if (c != '~') break;
      c = ' ';
    }
    if (body == "-") {
      l.separator = true;
      lines.push_back(l);
      continue;
    }
    // This has to come before the search for the id, because the last word of "&1 32654 *" would
    // otherwise be "*" and the line would become a sub-menu. The size test keeps a body of nothing
    // but " *" from being emptied.
    if (body.size() > 2 && body.compare(body.size() - 2, 2, " *") == 0) {
      l.checked = true;
      body.erase(body.size() - 2);
    }
    // Only the last word counts, so "Channel &1, Function 1 Color 32539" keeps its inner numbers
    // as text. A heading must therefore not end in a separate number, or it would be read as a
    // command. The test on blank + 1 rejects a trailing blank, after which the digit search would
    // find nothing wrong.
    const size_t blank = body.rfind(' ');
    if (blank != std::string::npos && blank + 1 < body.size() &&
        body.find_first_not_of("0123456789", blank + 1) == std::string::npos) {
      l.command = true;
      l.id = static_cast<UINT>(std::strtoul(body.c_str() + blank + 1, nullptr, 10));
      // Cut only after the number is read, since the conversion works on this same string.
      body.erase(blank);
    }
    l.text = body;
    lines.push_back(l);
  }
  return lines;
}

// Builds the items of `menu` from lines[i..] at `depth`; returns the next line index.
size_t Build(HMENU menu, const std::vector<sLine>& lines, size_t i, int depth) {
  // A shallower line ends this level and is left for the caller. With "Load" at depth 1 and its
  // items at depth 2, the inner call stops at "Save" (depth 1) and returns its index, and the
  // outer loop goes on from there.
  while (i < lines.size() && lines[i].depth >= depth) {
    const sLine& l = lines[i];
    // Deeper lines are normally used up by the recursion under their heading, so one is met here
    // only after a command or separator, or when a level was left out.
    if (l.depth > depth) {  // a stray deeper line: skip it
      ++i;
      continue;
    }
    if (l.separator) {
      ui::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
      ++i;
    } else if (l.command) {
      ui::AppendMenu(menu, MF_STRING | (l.checked ? MF_CHECKED : 0), l.id, l.text.c_str());
      ++i;
    } else {
      // A heading with nothing below it still gets a sub-menu, an empty one.
      HMENU sub = ui::CreatePopupMenu();
      // The recursion moves i past the whole subtree, so its lines are not added a second time at
      // this level.
      i = Build(sub, lines, i + 1, depth + 1);
      // With MF_POPUP the id argument carries the sub-menu's handle. Once attached, the sub-menu
      // belongs to its parent and is destroyed along with it.
      ui::AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), l.text.c_str());
    }
  }
  return i;
}

}  // namespace

// Returns null for an unknown id. The text belongs to the stored table, so the caller must not
// free it.
const char* MenuResourceText(int32_t id) {
  for (const sMenuResource& r : Resources())
    if (r.id == id) return r.outline.c_str();
  return nullptr;
}

// Each call builds a new menu, so edits to one do not reach the next one loaded. The handle is not
// kept here, and an unknown id gives a null handle.
HMENU LoadMenuResource(int32_t id) {
  const char* outline = MenuResourceText(id);
  if (!outline) return HMENU();
  // The main menu is created as a menu bar, the others as pop-up menus.
  HMENU menu = id == kMainMenuResource ? ui::CreateMenu() : ui::CreatePopupMenu();
  // The returned index can be ignored: no line has a depth below 0, so the outermost call runs to
  // the end of the list.
  Build(menu, ParseOutline(outline), 0, 0);
  return menu;
}
