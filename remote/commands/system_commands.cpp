// The SYSTem tree's own handlers: the instrument's clock, the text shown on the screen, the setup
// as a learn string, the language, the bus address, the header help, the probe-bus requests, the
// remote debug log and the preset. The error query and the header and long-form options are the
// sessions' own (remote/system_commands.cpp); LOCK is bound to its control.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "core/instrument_info.h"
#include "core/run_state.h"
#include "core/user_messages.h"
#include "platform/os/inst_time.h"
#include "remote/command_handlers.h"
#include "remote/commands/command_params.h"
#include "remote/commands/file_block.h"
#include "remote/commands/instrument_handlers.h"
#include "remote/commands/instrument_neighbours.h"
#include "remote/commands/setting_support.h"
#include "remote/commands/text_params.h"
#include "remote/control_handlers.h"
#include "remote/device_clear.h"
#include "remote/lang/pxl_output.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_scan.h"
#include "remote/remote_support.h"
#include "remote/reply.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "settings/setup_file.h"
#include "settings/setup_slots.h"
#include "settings/utility_controls.h"

namespace {

constexpr uint32_t kCodeDate = 344, kCodeDsp = 345, kSystemCommandsCodeSetup = 349, kCodeTime = 350,
                   kCodeAddress = 351, kCodeLanguage = 352, kCodeDebug = 353,
                   kCodeHelpHeaders = 354, kCodeHelpSyntax = 355, kCodeProbeWrite = 356,
                   kCodeProbeRead = 357, kCodePreset = 360;

// ---- clock

// Years the clock takes, and a year given without its century (92 is 1992).
constexpr int32_t kFirstYear = 1992, kLastYear = 2035, kCenturyBefore = 1901, kYearBase = 1900;
constexpr int32_t kLastHour = 23, kLastMinute = 59, kLastSecond = 59, kMonths = 12;
constexpr const char* kMonthNames[kMonths] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
// The numbers are the months as SetDate checks them, 1 to 12, so a keyword and a plain number mean
// the same.
constexpr const char* kMonthWords =
    "JANuary 1,FEBruary 2,MARch 3,APRil 4,MAY 5,JUNe 6,JULy 7,AUGust 8,SEPtember 9,"
    "OCTober 10,NOVember 11,DECember 12";
constexpr size_t kClockText = 32;

// The days of a month (1..12) of a year.
int32_t DaysIn(int32_t month, int32_t year) {
  constexpr int32_t kDays[kMonths] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  constexpr int32_t kFebruary = 2;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month must already be between 1 and 12, as it indexes the table. February 2000 has 28 + 1
  // = 29 days because 2000 divides by 400.
  return kDays[month - 1] + (month == kFebruary && leap ? 1 : 0);
}

// Reads a number or a keyword's value alike. A missing parameter counts as 0, which SetDate
// refuses as a day or month but which is in range for SetTime.
int32_t IntAt(const sPxlCommand* cmd, int32_t n) {
  const sPxlParam* p = ParamAt(cmd, n);
  return p ? (IsChoice(p) ? p->choice : p->number.value.i32) : 0;
}

// The instrument's local time now; false when the host cannot give it.
bool LocalNow(std::tm* now) { return plat::insttime::ToLocal(plat::insttime::Time(), now); }

pxl_status SetDate(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t day = IntAt(cmd, 0);
  const int32_t month = IntAt(cmd, 1);
  int32_t year = IntAt(cmd, 2);
  // Years below 1901 count from 1900: 92 becomes 1992 and 120 becomes 2020, while 5 becomes 1905
  // and is refused by the range check.
  if (year < kCenturyBefore) year += kYearBase;
  // The month tests must stand before the call of DaysIn, which would otherwise index its table
  // out of bounds.
  if (year < kFirstYear || year > kLastYear || month < 1 || month > kMonths || day < 1 ||
      day > DaysIn(month, year))
    return PXL_ERR_OUT_OF_RANGE;
  std::tm t{};
  // The clock fills the fields that are not being set, so a new date keeps the time of day.
  if (!LocalNow(&t)) return PXL_ERR_OUT_OF_RANGE;
  t.tm_mday = day;
  t.tm_mon = month - 1;
  t.tm_year = year - kYearBase;
  return plat::insttime::SetLocal(t) ? 0 : PXL_ERR_OUT_OF_RANGE;
}

pxl_status QueryDate(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (g_AcqRunning) PauseAcquisition();
  std::tm t{};
  char text[kClockText] = {};
  // The month is checked before it indexes the names. Day 5, tm_mon 2 and tm_year 124 give "05 MAR
  // 2024"; without a clock reading the reply text stays empty.
  if (LocalNow(&t) && t.tm_mon >= 0 && t.tm_mon < kMonths)
    std::snprintf(text, sizeof text, "%.2d %s %.4d", t.tm_mday, kMonthNames[t.tm_mon],
                  t.tm_year + kYearBase);
  return ReplyText(c, reply, text);
}

pxl_status SetTime(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t h = IntAt(cmd, 0), m = IntAt(cmd, 1), s = IntAt(cmd, 2);
  if (h < 0 || h > kLastHour || m < 0 || m > kLastMinute || s < 0 || s > kLastSecond)
    return PXL_ERR_OUT_OF_RANGE;
  std::tm t{};
  if (!LocalNow(&t)) return PXL_ERR_OUT_OF_RANGE;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  return plat::insttime::SetLocal(t, 0) ? 0 : PXL_ERR_OUT_OF_RANGE;
}

pxl_status QueryTime(sPxlParser* c, const sPxlCommand*, const char** reply) {
  std::tm t{};
  char text[kClockText] = {};
  // The order and commas match the three integers SetTime takes, so five past nine reads
  // "09,05,00".
  if (LocalNow(&t)) std::snprintf(text, sizeof text, "%.2d,%.2d,%.2d", t.tm_hour, t.tm_min, t.tm_sec);
  return ReplyText(c, reply, text);
}

// ---- the user's text on the screen

constexpr int32_t kTextMessage = 208;
constexpr int32_t kTextTooLongMessage = 29;
constexpr size_t kTextMax = 86;
constexpr int32_t kStatusMessageType = 2, kTextPriority = 60;
constexpr uint32_t kNeverExpires = 0x7FFFFFFFu;

pxl_status ShowText(sPxlParser*, const sPxlCommand* cmd, const char**) {
  std::string text = PrintableText(ParamAt(cmd, 0));
  // When PrintableText leaves nothing, no message is defined; only the negated message number is
  // passed on, and the command still succeeds.
  if (text.empty()) {
    ShowUserMessage(-kTextMessage);
    return 0;
  }
  // Too long a text is not refused: the user is told the limit of 86 and the first 86 characters
  // are used.
  if (text.size() > kTextMax) {
    ShowUserMessageWith(kTextTooLongMessage, std::to_string(kTextMax).c_str(), -1);
    text.resize(kTextMax);
  }
  UpdateActiveMessages(-kTextMessage);
  DefineUserMessage(kTextMessage, kStatusMessageType, kTextPriority, kNeverExpires, text.c_str(),
                    nullptr);
  return 0;
}

pxl_status QueryText(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return ReplyText(c, reply, ("\"" + TakeEventText() + "\"").c_str());
}

// ---- the learn string

// A block that carries the setup file's revision byte in front of the learn string.
constexpr uint8_t kFileRevisionLead = 11;
// A length one above a multiple of four marks the extra lead byte: 1025 has it and 1024 does not.
constexpr size_t kLeadModulus = 4, kLeadRemainder = 1;

pxl_status SystemCommandsQuerySetup(sPxlParser* c, const sPxlCommand*, sStreamedBlockReply* reply) {
  // Flushed first so that the learn string takes in changes that earlier commands have left
  // waiting.
  FlushControlChanges();
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  if (const pxl_status s = LearnString(&data, &length)) return s;
  // The bytes are copied, so the reply does not depend on the buffer LearnString pointed to.
  return ReplyWithBlock(c, reply, std::vector<uint8_t>(data, data + length));
}

pxl_status SystemCommandsLoadSetup(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* p = ParamAt(cmd, 0);
  const uint8_t* data = p ? p->block.data : nullptr;
  // Without data the length is forced to 0, and as 0 leaves no remainder the lead test below does
  // not read through the null pointer.
  size_t length = p && data ? p->block.length : 0;
  if (length % kLeadModulus == kLeadRemainder) {
    // With another lead byte the user sees a message, nothing is recalled and the command itself
    // ends with 0.
    if (data[0] != kFileRevisionLead) {
      ShowUserMessage(kMsgUnknownFileType);
      return 0;
    }
    ++data;
    --length;
  }
  // The answer is 0 or the number of the message to show. The data passed on no longer includes
  // the lead byte.
  const int32_t refused = RecallRemoteSetupBlock(data, length);
  if (refused) ShowUserMessage(refused);
  // The instrument message of a block longer than a setup has no entry in the error queue: the
  // remote user learns of it as "Too much data".
  return refused == kMsgTooManyBytes ? PXL_ERR_TOO_MUCH_DATA : 0;
}

// ---- language, address, help

// The language cannot change: the rest of the program message is not run.
pxl_status SetLanguage(sPxlParser*, const sPxlCommand*, const char**) { return PXL_CTL_END_RUN; }

pxl_status QueryLanguage(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return ReplyText(c, reply, kPxlHelpFamily);
}

pxl_status QueryAddress(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return ReplyText(c, reply,
                   std::to_string(GetControlRounded(kGroupUtilities, kUtilGpibAddress)).c_str());
}

// Adjacent literals join into one comma-separated list, so each line but the last must keep its
// final comma; QueryHeaders adds the comma in front of every further list.
constexpr const char* kHiddenHeaders =
    ":ACQ:ALLOWMAXSR,:ACQ:AMSR,:AV,:CAL:DIAG,:CAL:FRAM,:CAL:FRAM:CANC,:CAL:FRAM:CONT,"
    ":CAL:FRAM:DATA,:CAL:FRAM:DONE,:CAL:FRAM:INST,:CAL:FRAM:INT,:CAL:FRAM:LAB,:CAL:FRAM:MEM,"
    ":CAL:FRAM:STAR,:CAL:FRAM:TIME,:CAL:FRAM:VERT,:CHAN1:SET,:CHAN2:SET,:CHAN3:SET,:CHAN4:SET,"
    ":CHANNEL1:SET,:CHANNEL2:SET,:CHANNEL3:SET,:CHANNEL4:SET,CRASH,DCH,DEB,:DISP:SET,:EXT:SET,"
    ":FSP,:FUNC1:SET,:FUNC2:SET,:FUNC3:SET,:FUNC4:SET,:FUNCTION1:SET,:FUNCTION2:SET,"
    ":FUNCTION3:SET,:FUNCTION4:SET,:LTES,:MARK:SET,OCH,SCH,:SELF:EXT,:SELF:LOOP,:SYST:I2C,"
    ":SYST:IIC,:TIM:SET,:TRIG:SET,BPAD,BPEK,BPKA,BPOK,CLEARLOG,CLOG,CPU,DIAG,ECL,FRAM,LOGG,"
    "LOGSELECT,LOGVIEW,LSEL,LVI,MEAS1,MEAS2,MEAS3,MEAS4,MEASURE1,MEASURE2,MEASURE3,MEASURE4,"
    "PEKD,PEKF,PEKL,PEKW,POKB,POKL,POKW,SERV,SERVICETEST,STES,SUBT,TESTGROUP,TGR,SOUR1,SOUR2,"
    "SOUR3,SOUR4,SOURCE1,SOURCE2,SOURCE3,SOURCE4,TRIG1,TRIG2,TRIG3,TRIG4,TRIGGER1,TRIGGER2,"
    "TRIGGER3,TRIGGER4,TTL,USER1,USER2,USER3,USER4,VGR,VIEWGROUP,DIGITIZE,:MEAS:INT";
constexpr const char* kLimitHeaders = "TESTLIMITS";
constexpr const char* kDigitalHeaders =
    ":ENAB,:DIS,DIG0,DIG1,DIG2,DIG3,DIG4,DIG5,DIG6,DIG7,DIG8,DIG9,DIG10,DIG11,DIG12,DIG13,"
    "DIG14,DIG15,DIGITAL0,DIGITAL1,DIGITAL2,DIGITAL3,DIGITAL4,DIGITAL5,DIGITAL6,DIGITAL7,"
    "DIGITAL8,DIGITAL9,DIGITAL10,DIGITAL11,DIGITAL12,DIGITAL13,DIGITAL14,DIGITAL15,BUS1,BUS2,"
    "POD1,POD2,:TRIG:ADV:PATT:THR:LOW,:TRIG:ADV:PATT:THR:UPP,:TRIG:ADV:STAT:THR:LOW,"
    ":TRIG:ADV:STAT:THR:UPP";
constexpr const char* kExternalHeaders = ":EXT";
constexpr const char* kUpperChannelHeaders = ":CHAN3,:CHAN4,:CHANNEL3,:CHANNEL4";

// The texts of the help replies, kept until the reply has gone.
std::string& HelpText() {
  // One string serves both help queries, so the pointer in a reply holds only until the next help
  // query replaces the text.
  static std::string text;
  return text;
}

pxl_status StartHelpReply(sPxlParser* c, sPxlHelpReply* reply, std::string text) {
  *reply = {};
  const char* header = nullptr;
  if (!BeginQueryReply(&header, c)) return PXL_ERR_BAD_CALL;
  reply->header = header;
  reply->header_length = header ? static_cast<uint32_t>(std::strlen(header)) : 0;
  reply->family = kPxlHelpFamily;
  // The text is moved into the lasting string before c_str() is taken; a pointer into the
  // parameter would dangle once this function returns.
  HelpText() = std::move(text);
  reply->text = HelpText().c_str();
  return 0;
}

pxl_status QueryHeaders(sPxlParser* c, const sPxlCommand* cmd, void* area) {
  // Builds the list of headers the reply is to leave out: the fixed ones, then those for features
  // the model lacks. A model without four channels, for example, adds channels 3 and 4 in both
  // spellings.
  std::string excluded = kHiddenHeaders;
  const auto exclude = [&](const char* list) { excluded += std::string(",") + list; };
  const sPxlParam* p = ParamAt(cmd, 0);
  // Giving the optional parameter, whose only keyword is TESTLIMITS, keeps these headers in the
  // reply; omitting it leaves them out.
  if (!p || p->type == PXL_PARAM_DEFAULT) exclude(kLimitHeaders);
  if (!g_InstrumentInfo.IsMixedSignal()) exclude(kDigitalHeaders);
  if (!g_InstrumentInfo.HasExtTriggerChannel()) exclude(kExternalHeaders);
  if (!g_InstrumentInfo.IsFourChannel()) exclude(kUpperChannelHeaders);
  return StartHelpReply(c, static_cast<sPxlHelpReply*>(area), std::move(excluded));
}

// The short forms of the marker and cursor headers the syntax table keeps.
void ShortenHelpHeader(std::string* header) {
  // Erases the first occurrence only, and does nothing when the word is absent, as with a header
  // already in its short form.
  const auto removeOnce = [&](const char* word) {
    if (const size_t at = header->find(word); at != std::string::npos)
      header->erase(at, std::strlen(word));
  };
  // ":MARKER:X1POSITION" becomes ":MARKER:X1P". The search is case-sensitive, so the header must
  // already be in capitals, as QuerySyntax makes it.
  for (const char* marker : {"X1P", "X2P", "Y1P", "Y2P"})
    if (header->find(marker) != std::string::npos) {
      removeOnce("OSITION");
      break;
    }
  // In the same way ":MARKER:X1Y1SOURCE" becomes ":MARKER:X1Y1".
  for (const char* pair : {"X1Y1", "X2Y2"})
    if (header->find(pair) != std::string::npos) {
      removeOnce("SOURCE");
      break;
    }
}

// The header syntax table: rows of a header (empty: every header), a suffix text and the keyword
// lists that only some models offer. The syntax reply leaves out the keywords of the lists the
// model lacks.
struct sSyntaxRow {
  const char* header;
  const char* suffix;
  const char* external;      // the external trigger input, where it is not a channel
  const char* digital;       // digital channels
  const char* buses;         // buses and pods
  const char* upperChannels;  // channels 3 and 4
};
constexpr sSyntaxRow kSyntaxRows[] = {
    {"", "", "EXT",
     "DIG0|DIG1|DIG2|DIG3|DIG4|DIG5|DIG6|DIG7|DIG8|DIG9|DIG10|DIG11|DIG12|DIG13|DIG14|DIG15",
     "BUS1|BUS2|POD1|POD2", "CHAN3|CHAN4"},
};

// The header, ";", then each row the model lacks something of: its header, "<", its suffix and
// the lists it lacks separated by "|", and ">", the rows separated by ",".
std::string SyntaxRequest(std::string header) {
  // For ":TRIG" on a mixed-signal model that has the external trigger but not four channels, the
  // result is ":TRIG;<CHAN3|CHAN4>"; a model that lacks nothing gives ":TRIG;".
  std::string rows;
  for (const sSyntaxRow& row : kSyntaxRows) {
    std::string lists;
    const auto lacks = [&](const char* list) {
      // An empty list is skipped, or it would leave a stray separator in the row.
      if (!*list) return;
      if (!lists.empty()) lists += '|';
      lists += list;
    };
    if (!g_InstrumentInfo.HasExtTriggerChannel()) lacks(row.external);
    if (!g_InstrumentInfo.IsMixedSignal()) {
      lacks(row.digital);
      lacks(row.buses);
    }
    if (!g_InstrumentInfo.IsFourChannel()) lacks(row.upperChannels);
    // A row with no suffix and nothing lacking would only add an empty "<>", so it is dropped.
    if (lists.empty() && !*row.suffix) continue;
    if (!rows.empty()) rows += ',';
    rows += std::string(row.header) + "<" + row.suffix + lists + ">";
  }
  return header + ";" + rows;
}

pxl_status QuerySyntax(sPxlParser* c, const sPxlCommand* cmd, void* area) {
  std::string header = ParamText(ParamAt(cmd, 0));
  // toupper is defined only for unsigned char values and EOF, so the cast is needed where char is
  // signed and a character lies above 127.
  for (char& ch : header) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  ShortenHelpHeader(&header);
  return StartHelpReply(c, static_cast<sPxlHelpReply*>(area), SyntaxRequest(std::move(header)));
}

// The size is that of the struct the query handler fills through its area pointer, and the entry
// with a null function ends the list.
const sResponseDesc kHeaderListReply[] = {
    {pxl_out_header_list, sizeof(sPxlHelpReply), 0, 0, -1, 0, 0}, {nullptr, 0, 0, 0, 0, 0, 0}};
const sResponseDesc kSyntaxReply[] = {{pxl_out_syntax, sizeof(sPxlHelpReply), 0, 0, -1, 0, 0},
                                      {nullptr, 0, 0, 0, 0, 0, 0}};
const sAreaReply kHeadersArea = {QueryHeaders, kHeaderListReply};
const sAreaReply kSyntaxArea = {QuerySyntax, kSyntaxReply};

// ---- probe bus

pxl_status SetText(const sPxlParam* p, int32_t id) {
  sControl* control = FindControl(kGroupUtilities, id);
  if (!control) return PXL_ERR_UNDEFINED_HEADER;
  // Unlike SetTextControl, this does not check the parameter's type; it takes whatever text
  // ParamText gives.
  const std::string text = ParamText(p);
  return SetControlForSession(text.c_str(), control);
}

pxl_status ProbeWrite(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // The channel is set first, so a refused channel ends the command before the text reaches the
  // write control.
  if (const pxl_status s = RemoteSetControl(IntAt(cmd, 0), kGroupUtilities, kUtilProbeChannel))
    return s;
  return SetText(ParamAt(cmd, 1), kUtilProbeWrite);
}

pxl_status ProbeRead(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  // Channel, count and format are set before the reply is begun, so a refusal there leaves no
  // partial reply. An omitted format leaves its control as it was.
  if (const pxl_status s = RemoteSetControl(IntAt(cmd, 0), kGroupUtilities, kUtilProbeChannel))
    return s;
  if (const pxl_status s = RemoteSetControl(IntAt(cmd, 2), kGroupUtilities, kUtilProbeReadCount))
    return s;
  if (const sPxlParam* f = ParamAt(cmd, 3); f && IsChoice(f))
    if (const pxl_status s = RemoteSetControl(f->choice, kGroupUtilities, kUtilProbeFormat))
      return s;
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  if (const pxl_status s = QueryControlFolded(c, FindControl(kGroupUtilities, kUtilProbeChannel)))
    return s;
  AppendToReply(c, ",\"");
  // The command's text is set on the same control that is queried next, so the set must come
  // first; the result goes between the quotes.
  if (const pxl_status s = SetText(ParamAt(cmd, 1), kUtilProbeRead)) return s;
  if (const pxl_status s = QueryControlFolded(c, FindControl(kGroupUtilities, kUtilProbeRead)))
    return s;
  AppendToReply(c, "\"");
  return 0;
}

// ---- debug log

constexpr int32_t kDebugAlreadyOn = 115;
constexpr int32_t kFileModeAppend = 1;

pxl_status SetDebug(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // Switching off looks at no other parameter, so output, file and mode stay as they were.
  if (!BoolOn(ParamAt(cmd, 0))) return RemoteSetControl(0, kGroupUtilities, kUtilDebugLog);
  // While the log is on, the command is refused before a setting is touched; changing the output
  // or the file takes an off first.
  if (GetControlRounded(kGroupUtilities, kUtilDebugLog) != 0) return kDebugAlreadyOn;
  if (const sPxlParam* out = ParamAt(cmd, 1); out && IsChoice(out))
    if (const pxl_status s = RemoteSetControl(out->choice, kGroupUtilities, kUtilDebugOutput))
      return s;
  if (const sPxlParam* mode = ParamAt(cmd, 3); mode && IsChoice(mode))
    if (const pxl_status s = RemoteSetControl(mode->choice, kGroupUtilities, kUtilDebugFileMode))
      return s;
  if (const sPxlParam* name = ParamAt(cmd, 2); name && name->type == PXL_PARAM_STRING)
    if (const pxl_status s = SetText(name, kUtilDebugFile)) return s;
  // The log is switched on last, when output, mode and file name are already in place; if setting
  // one of them fails, the log stays off.
  return RemoteSetControl(1, kGroupUtilities, kUtilDebugLog);
}

pxl_status QueryDebug(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  // While the log is off the reply is a bare 0, without output, file or mode.
  if (GetControlRounded(kGroupUtilities, kUtilDebugLog) == 0) {
    AppendToReply(c, "0");
    return 0;
  }
  // A running log gives four fields in the order of SetDebug's parameters: 1, the output keyword,
  // the quoted file name and the file mode keyword.
  AppendToReply(c, "1,");
  switch (GetControlRounded(kGroupUtilities, kUtilDebugOutput)) {
    case kDebugToFile: AppendResponseKeyword(c, "FILE"); break;
    case kDebugToBoth: AppendResponseKeyword(c, "ScreenFILe"); break;
    default: AppendResponseKeyword(c, "SCReen"); break;
  }
  AppendToReply(c, ",\"");
  // A missing control or buffer leaves the quotes empty.
  if (const sControl* name = FindControl(kGroupUtilities, kUtilDebugFile))
    if (const char* text = GetTextBuffer(name)) AppendToReply(c, text);
  AppendToReply(c, "\",");
  AppendResponseKeyword(c, GetControlRounded(kGroupUtilities, kUtilDebugFileMode) == kFileModeAppend
                               ? "APPend"
                               : "CREate");
  return 0;
}

// ---- preset

pxl_status Preset(sPxlParser*, const sPxlCommand*, const char**) {
  cRemoteNeighbours& remote = RemoteNeighbours();
  // An active self-test is stopped before the callbacks run and the default setup is pressed, so
  // it does not run on while the settings are replaced.
  if (InstrumentCommandNeighbours().IsSelfTestRunActive()) remote.StopSelfTest();
  RunDeviceClearCallbacks();
  // The guard lives until the function returns, so it covers the press of the default-setup
  // control in the return statement.
  cRecallDepthGuard recall(true);
  return RemotePressControl(kGroupUtilities, kSetupCtlDefaultSetup);
}

}  // namespace

std::span<const sCommandHandler> SystemHandlers() {
  static const ParamList kNone = nullptr;
  static const ParamList kThreeInts = MakeParams({{kParamInt}, {kParamInt}, {kParamInt}});
  // The rows are built on the first call and last as long as the program, so the returned span
  // stays valid. A row's set or query handler is null where the command lacks that form or, for a
  // query, where a streamed or area reply answers it instead.
  static const sCommandHandler kHandlers[] = {
      {kCodeDate, SetDate, QueryDate,
       MakeParams({{kParamInt}, {kParamIntOrChoice, kMonthWords}, {kParamInt}}), kNone},
      {kCodeTime, SetTime, QueryTime, kThreeInts, kNone},
      {kCodeDsp, ShowText, QueryText, StringParams(), kNone},
      {kSystemCommandsCodeSetup, SystemCommandsLoadSetup, nullptr, MakeParams({{kParamBlock}}),
       kNone, false, false, SystemCommandsQuerySetup},
      {kCodeLanguage, SetLanguage, QueryLanguage,
       MakeParams({{kParamChoice, "VANTOR 0,STANdard 1"}}), kNone},
      {kCodeAddress, nullptr, QueryAddress, kNone, kNone},
      {kCodeHelpHeaders, nullptr, nullptr, kNone,
       MakeParams({{kParamChoice, "TESTLIMITS 1", true}}), false, false, nullptr, &kHeadersArea},
      {kCodeHelpSyntax, nullptr, nullptr, kNone, MakeParams({{kParamString}}), false, false,
       nullptr, &kSyntaxArea},
      {kCodeProbeWrite, ProbeWrite, nullptr,
       MakeParams({{kParamChoice, "CHAN1 0,CHAN2 1,CHAN3 2,CHAN4 3"}, {kParamString}})},
      {kCodeProbeRead, nullptr, ProbeRead, kNone,
       MakeParams({{kParamChoice, "CHAN1 0,CHAN2 1,CHAN3 2,CHAN4 3"},
                   {kParamString},
                   {kParamInt},
                   {kParamChoice, "ASCii 0,DECimal 1,HEX 2,FLOAT 3", true}})},
      {kCodeDebug, SetDebug, QueryDebug,
       MakeParams({{kParamBool},
                   {kParamChoice, "SCReen 0,FILE 1,FILESCREEN 2,FSCR 2", true},
                   {kParamString, nullptr, true},
                   {kParamChoice, "CREate 0,APPend 1", true}}),
       kNone},
      {kCodePreset, Preset, nullptr, kNone},
  };
  return kHandlers;
}
