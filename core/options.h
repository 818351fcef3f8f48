// The instrument's command-line options: dash or slash words matched as whole words and cut from
// the command text when found, and the global switches they set for the rest of the run.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// ---- Matching ------------------------------------------------------------------------------
// An option is "-word" or "/word"; the word is compared case-sensitively and counts only when it
// is followed by the end of the text, a blank or "=" (so "-et2GSa" is not the option "et"). A
// match cuts the option (with its value, for the two readers that take one) out of `cmdLine`,
// which is edited in place, so no later test sees it. A null `cmdLine` or `word` matches nothing.

// 1 when the option was found, else 0.
int32_t HasCmdOption(char* cmdLine, const char* word);

// 1 when the option was found. With "=" a number follows: "0x"/"0X" hexadecimal, otherwise
// decimal (as strtol reads them, limited to 32 bits); without "=" the value is 0.
int32_t GetCmdOptionInt(char* cmdLine, const char* word, int32_t* value);

// 1 when the option was found with "=" and a text between the next two double quotes that fits
// `size` bytes with its terminator (so at most size - 1 characters), copied into `buffer`. 0
// otherwise (a found option without a usable value is still cut out; `buffer` is then left
// unchanged).
int32_t GetCmdOptionString(const char* word, char* cmdLine, char* buffer, size_t size);

// 1 when `path` is not null, not empty and opens for reading.
int32_t FileExists(const char* path);

// ---- The switches --------------------------------------------------------------------------
// Every switch is a 32-bit integer, 1 = on, written while the application starts and read
// everywhere afterwards. A flag is 0 unless its option is given; a no-flag is 1 unless its
// option is given.
struct sCmdSwitches {
  // Hardware trace level from "hwdebug" or "trace": 0 when neither is given.
  int32_t hwTraceLevel = 0;
  // The "idn" text (at most 9 characters) and whether it was taken.
  char idn[10] = {};
  int32_t hasIdn = 0;

  int32_t enableAsciiImport = 0;
  int32_t debugKnobs = 0;
  int32_t alwaysSaveSetups = 0;
  int32_t forceNoNvram = 0;
  int32_t hwPresent = 1;   // cleared by "noscope"
  int32_t remoteGpib = 1;  // cleared by "nokvib", and whenever hwPresent is 0
  int32_t tolvi = 0;
  int32_t disableOverload = 0;
  int32_t deepStop = 0;
  int32_t internalMode = 0;
  // The internal mode came from a marker file, not from the command line. A disk command can write
  // the marker; what reads or writes the program's memory or ends it counts only the command line.
  int32_t internalByMarker = 0;
  int32_t kill = 0;
  int32_t serviceMode = 0;
  int32_t et = 0;
  int32_t newFeatures = 0;
  int32_t noQuillonInit = 0;
  int32_t kandorKeys = 1;  // no-flag "nokandorkeys"
  int32_t defaultSetup = 0;
  int32_t maskTest = 1;        // no-flag "nomasktest"
  int32_t eyeMeas = 1;         // no-flag "noeyemeas"
  int32_t noUncaledMsg = 0;
  int32_t probeDlg = 1;        // no-flag "disableprobedlg"
  int32_t muxing = 1;          // no-flag "nomuxing"
  int32_t appendAndClose = 0;
  int32_t testSarrow = 0;
  int32_t clkKludge = 0;
  int32_t diJog = 0;
  int32_t digLoopback = 0;
  int32_t noVertDither = 0;
  int32_t noHorzDither = 0;
  int32_t noDataReduction = 0;
  int32_t testQuillonPci = 0;
  int32_t monolTimer = 0;
  int32_t stopOnMinimize = 0;
  int32_t noFilterCorrection = 0;
  int32_t et2GSa = 0;
  int32_t trueDerivative = 0;
  int32_t digital = 0;     // forced to 0 while kandorKeys is 1
  int32_t eightB10B = 0;
  int32_t quillonHwExists = 1;  // no-flag "noquillonhwexists"
  int32_t lock = 0;
  int32_t minimize = 0;
  int32_t krnQuery = 1;    // no-flag "nokrn"
  int32_t krn = 0;
};

// Reads every option of the instrument's table from `cmdLine`, in the table's order, cutting
// each one found. Touches nothing but `cmdLine` and `out`.
void ParseCmdOptions(char* cmdLine, sCmdSwitches* out);

// Service and internal modes are also switched on by the marker files "vantor.svc" and
// "vantor.int" in the root folder of drive A: or, failing that, D: (each looked for only when
// its option was not given).
void ApplyMarkerFiles(sCmdSwitches* switches);

// The switches of this run.
extern sCmdSwitches g_CmdSwitches;

// The two switches that change while the program runs, and are read by other threads: the
// hardware-present flag (cleared by the timer thread when the scope device fails) and the
// remote-GPIB flag (cleared by the start-up when the GPIB interface fails).
extern std::atomic<int32_t> g_HwPresent;
extern std::atomic<int32_t> g_RemoteGpib;

// The "idn" text, or null when the option was not given (points into g_CmdSwitches).
extern const char* g_pIdnText;

// Set at the start of the shutdown; the off-screen drawing stops when it is set.
extern std::atomic<int32_t> g_AppExiting;

// The Windows folder names, set by the application object from the Windows version class.
extern const char* g_pWindowsDir;
extern const char* g_pSystemDir;
