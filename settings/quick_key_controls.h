// The quick-measure key's configuration in the measurement setup group (35): what the key does
// (90: place five measurements, print, save the waveform or the screen image to a numbered file,
// load a setup, run a program or a macro), the five measurements it places (76-80), the suffix
// numbers of the waveform file (98) and of the screen image (96), the waveform file type (97),
// and the program's increment (101) and multiple-copies option (102); the program's arguments
// are (35, 100) of the measurement setup. The file names of the modes are the file dialogs'
// quick-key values in the registry key of the file dialogs.
#pragma once
#include <cstdint>
#include <string>

struct sControl;

constexpr int32_t kQuickKeyModeId = 90;
constexpr int32_t kQuickKeyFirstMeasurementId = 76;  // 76..80
constexpr int32_t kQuickKeyMeasurementCount = 5;
constexpr int32_t kQuickKeyScreenSuffixId = 96;
constexpr int32_t kQuickKeyWaveformTypeId = 97;
constexpr int32_t kQuickKeyWaveformSuffixId = 98;
constexpr int32_t kQuickKeyIncrementId = 101;
constexpr int32_t kQuickKeyMultiRunId = 102;
constexpr int32_t kQuickKeyArgumentsId = 100;
// The options of the screen images and the text files that the key, the Save Screen, Save
// Waveform and Print dialogs share: 91-94 off/on (waveforms only, inverted colours, setup
// information, compressed), 95 the image format (BMP, PCX, GIF, TIFF, JPEG), 99 off/on (a header
// in waveform text files).
constexpr int32_t kImageOptionFirstId = 91, kImageOptionLastId = 94;
constexpr int32_t kImageFormatChoiceId = 95, kImageFormatChoices = 5;
constexpr int32_t kTextHeaderChoiceId = 99;

enum eQuickKeyMode : int32_t {
  kQuickMeasure = 0,
  kQuickPrint = 1,
  kQuickWaveform = 2,
  kQuickScreen = 3,
  kQuickSetup = 4,
  kQuickRun = 5,
  kQuickMacro = 6,
};
constexpr int32_t kQuickKeyModeCount = 7;
constexpr int32_t kQuickKeyWaveformTypes = 4;
// The largest suffix and increment (the numbers are whole and not negative).
constexpr int32_t kQuickKeyNumberMax = 2147483647;

// The registry values of the file dialogs that keep each mode's file name.
constexpr const char* kQuickWaveformNameValue = "SaveWfmFxFilePath";
constexpr const char* kQuickScreenNameValue = "SaveScreenFxFilePath";
constexpr const char* kQuickSetupNameValue = "LoadSetupFxFilePath";
constexpr const char* kQuickProgramNameValue = "LoadExeFxFilePath";
constexpr const char* kQuickProgramDefault = "C:\\scope\\util\\Brevic.exe";
constexpr const char* kQuickMacroFolder = "C:\\scope\\data";
constexpr const char* kQuickMacroFile = "\\Fleetmacro.mcr";
// The longest file name the file dialogs keep (bytes with the terminator).
constexpr int32_t kQuickKeyPathSize = 260;

// Null-terminated; joined into the measurement setup group (the options above among them).
sControl* const* QuickKeyControls();
// Every quick-key setting back to its default.
void ResetQuickKeyControls();

// The mode (90) as the key reads it, held to 0..6.
int32_t QuickKeyMode();
// The file name of a mode: the base names of modes 2 and 3, the setup of mode 4, the program of
// mode 5 (each from the registry, with its default), the macro file of mode 6; "" otherwise.
std::string QuickKeyFileName(int32_t mode);
// Keeps a mode's file name (what the file dialogs do in their quick-key mode); cut to
// kQuickKeyPathSize. False for a mode without one or when it could not be written.
bool StoreQuickKeyFileName(int32_t mode, const std::string& name);
// A base name with a suffix number: the stem (the name before its last ".", the whole name when
// the "." is missing or first), the number rounded and held to 0..kQuickKeyNumberMax with at
// least three digits, then the extension.
std::string QuickKeyNumberedName(const std::string& base, double suffix);
// The file name the key uses in a mode (modes 2 and 3 numbered with their suffix; "" for modes
// 0 and 1).
std::string QuickKeyTargetName(int32_t mode);
// A program chosen for the run mode: when it differs from the old one (whatever the case), the
// arguments become the script runner's default for the script runner and empty for any other
// program. True when *arguments was set.
bool QuickKeyProgramArguments(const std::string& oldProgram, const std::string& newProgram,
                              std::string* arguments);
