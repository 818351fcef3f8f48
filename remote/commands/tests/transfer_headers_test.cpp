// Every header of the WAVeform, WMEMory and DISK trees in each of its forms, in process over a
// scratch root with no acquired data: the reply each gives and the error it leaves in the queue.
// The transfer source holds no data here, so the scale queries answer their placeholders with
// error 41; what needs a record is tried on the running instrument.
#include <gtest/gtest.h>

#include <string>

#include "remote/commands/disk_directory.h"
#include "remote/commands/tests/setting_commands_fixture.h"

namespace transfer_headers_test {

using setting_test::SettingCommands;

constexpr int kNone = 0;
constexpr int kQueryUnterminated = -420;
constexpr int kSettingsConflict = -221;
constexpr int kIllegalValue = -224;
constexpr int kFileNameError = -257;
constexpr int kUndefinedHeader = -113;
constexpr int kParameterNotAllowed = -108;
constexpr int kMissingParameter = -109;
constexpr int kDataOutOfRange = -222;

// A reply of "*" is not compared (it depends on the scratch root or the build).
constexpr const char kAnyReply[] = "*";

struct sHeaderCase {
  const char* message;
  const char* reply;
  int error;
};

class TransferHeaders : public SettingCommands {
 protected:
  void SetUp() override {
    SettingCommands::SetUp();
    ForgetDiskDirectory();
    root.WriteFile("drives/c/scope/data/mine.txt", "user data");
    root.WriteFile("drives/c/scope/data/w.set", "");
  }
  void TearDown() override {
    ForgetDiskDirectory();
    SettingCommands::TearDown();
  }
  void Check(const sHeaderCase& c) {
    const std::string reply = Ask(c.message);
    if (std::string(c.reply) != kAnyReply) {
      EXPECT_EQ(reply, c.reply) << c.message;
    }
    EXPECT_EQ(Error(), c.error) << c.message;
    Internal("*CLS");
  }
};

// Each row runs in order on one instrument: later rows see what earlier ones set.
TEST_F(TransferHeaders, EveryFormAnswersItsReplyOrError) {
  const sHeaderCase cases[] = {
      // Transfer settings: generic bindings, both forms.
      {":WAV:FORM BIN", "", kNone},
      {":WAV:FORM?", "BIN", kNone},
      {":WAVEFORM:FORMAT WORD;:WAV:FORM?", "WORD", kNone},
      {":WAV:FORM:TESTLIMITS?", "1,<enum>ASCii|BYTE|WORD|BINary", kNone},
      {":WAV:FORM DOUBLE", "", kIllegalValue},
      {":WAV:BYT LSBF", "", kNone},
      {":WAV:BYT?", "LSBF", kNone},
      {":WAV:BYT:TESTLIMITS?", "1,<enum>MSBFirst|LSBFirst", kNone},
      {":WAV:VIEW MAIN", "", kNone},
      {":WAV:VIEW?", "MAIN", kNone},
      {":WAV:VIEW ALL", "", kNone},
      {":WAV:SOUR CHAN2", "", kNone},
      {":WAV:SOUR?", "CHAN2", kNone},
      {":WAV:SOUR POD2;:WAV:SOUR?", "POD2", kNone},
      {":WAV:SOUR CHAN1", "", kNone},
      {":WAV:SOUR:TESTLIMITS?", kAnyReply, kNone},
      {":WAV:SOUR CHAN9", "", kIllegalValue},
      // Descriptive queries of a source without data; none has a command form.
      {":WAV:POIN?", "0", kNone},
      {":WAV:COUN?", "0", kNone},
      {":WAV:COMP?", "0", kNone},
      {":WAV:TYPE?", "NORM", kNone},
      {":WAV:XUN?", "UNKN", kNone},
      {":WAV:YUN?", "UNKN", kNone},
      {":WAV:COUP?", kAnyReply, kNone},
      {":WAV:BAND?", "0.000000000E+00,0.000000000E+00", kNone},
      {":WAV:POIN 3", "", kUndefinedHeader},
      {":WAV:COUP DC", "", kUndefinedHeader},
      {":WAV:BAND", "", kUndefinedHeader},
      // The scale queries: placeholders without data.
      {":WAV:XDIS?", "0.0E+00", kNone},
      {":WAV:XINC?", "0.0E+00", kNone},
      {":WAV:XOR?", "0.0E+00", kNone},
      {":WAV:XRAN?", "0.0E+00", kNone},
      {":WAV:XREF?", "0", kNone},
      {":WAV:YDIS?", "0.0E+00", kNone},
      {":WAV:YINC?", "0.0E+00", kNone},
      {":WAV:YOR?", "0.0E+00", kNone},
      {":WAV:YRAN?", "0.0E+00", kNone},
      {":WAV:YREF?", "0", kNone},
      {":WAV:XINC 1", "", kUndefinedHeader},
      // The fixed answers and the preamble.
      {":WAV:CLIP?", "", kQueryUnterminated},
      {":WAV:BST \"x\"", "", kSettingsConflict},
      {":WAV:BST?", "", kUndefinedHeader},
      {":WAV:FORM BIN;:WAV:PRE?",
       "3,7,0,0,0.0E+00,0.0E+00,0,0.0E+00,0.0E+00,0,0,0.0E+00,0.0E+00,0.0E+00,0.0E+00,"
       "\"1 JAN 1999\",\"00:00:00:00\",\"71255A:\",1,0,0,0,0.000000000E+00,0.000000000E+00",
       kNone},
      {":WAV:PRE", "", kUndefinedHeader},
      // The data query: no data is an empty block, or an empty line in ASCii; no command form.
      {":WAV:FORM WORD;:WAV:DATA?", "#10", kNone},
      {":WAV:DATA? 0", "#10", kNone},
      {":WAV:DATA? 1,0", "#10", kNone},
      {":WAV:FORM ASC;:WAV:DATA?", "", kNone},
      {":WAV:SOUR PODALL;:WAV:FORM BYTE;:WAV:DATA?", "#10", kSettingsConflict},
      {":WAV:SOUR CHAN1;:WAV:FORM WORD", "", kNone},
      {":WAV:DATA", "", kUndefinedHeader},
      // Waveform memories.
      {":WMEM3:DISP ON", "", kNone},
      {":WMEM3:DISP?", "0", kNone},
      {":WMEMORY3:DISPLAY OFF;:WMEM3:DISP?", "0", kNone},
      {":WMEM1:DISP:TESTLIMITS?", kAnyReply, kNone},
      {":WMEM2:YRAN 8", "", kNone},
      {":WMEM2:YRAN?", "8.00000E+00", kNone},
      {":WMEM2:YRAN:TESTLIMITS?", "1,<numeric>1.000000E-15:1.000000E+16", kNone},
      {":WMEM1:XRAN 1E-6", "", kNone},
      {":WMEM1:XRAN?", "1.00000E-06", kNone},
      {":WMEM1:XRAN:TESTLIMITS?", "1,<numeric>1.000000E-15:1.000000E+16", kNone},
      {":WMEM1:XOFF 1E-6", "", kNone},
      {":WMEM1:XOFF?", "1.000E-06", kNone},  // its step follows the range set above
      {":WMEM1:XOFF:TESTLIMITS?", "1,<numeric>-1.000000E+16:1.000000E+16", kNone},
      {":WMEM4:YOFF 0.5", "", kNone},
      {":WMEM4:YOFF?", "5.00E-01", kNone},
      {":WMEM4:YOFF:TESTLIMITS?", "1,<numeric>-1.000000E+16:1.000000E+16", kNone},
      {":WMEM5:DISP?", "", kUndefinedHeader},
      {":WMEM1:SAVE POD1", "", kIllegalValue},
      {":WMEM1:SAVE", "", kMissingParameter},
      {":WMEM1:SAVE?", "", kUndefinedHeader},
      {":WMEM2:LFF \"x.wfm\"", "", kFileNameError},
      {":WMEM2:LOAD \"c:\\scope\\data\\none.bin\"", "", kFileNameError},
      {":WMEM2:LOADFROMFILE?", "", kUndefinedHeader},
      // The disk: the directory, files, loads and stores (messages are the running instrument's).
      {":DISK:PWD?", "", kNone},
      {":DISK:PWD", "", kUndefinedHeader},
      {":DISK:CDIR ROOT", "", kNone},
      {":DISK:PWD?", "C:\\scope\\data", kNone},
      {":DISK:CDIR", "", kMissingParameter},
      {":DISK:CDIR?", "", kUndefinedHeader},
      {":DISK:MDIR \"sub\"", "", kNone},
      {":DISK:MDIR?", "", kUndefinedHeader},
      {":DISK:COPY \"mine.txt\",\"b.txt\"", "", kNone},
      {":DISK:COPY \"mine.txt\"", "", kMissingParameter},
      {":DISK:GETFILE? \"b.txt\"", "#19user data", kNone},
      {":DISK:GFIL? \"none.txt\"", "#11", kNone},
      {":DISK:GETFILE \"b.txt\"", "", kUndefinedHeader},
      {":DISK:DEL \"b.txt\"", "", kNone},
      {":DISK:GETFILE? \"b.txt\"", "#11", kNone},
      {":DISK:DEL?", "", kUndefinedHeader},
      {":DISK:DIR?", kAnyReply, kNone},
      {":DISK:DIR", "", kUndefinedHeader},
      {":DISK:LOAD \"mine.txt\"", "", kFileNameError},
      {":DISK:LOAD \"w.set\",WMEM2", "", kIllegalValue},
      {":DISK:LOAD \"x.wfm\",SETUP1", "", kIllegalValue},
      {":DISK:LOAD?", "", kUndefinedHeader},
      {":DISK:STOR CHAN1,\"x.csv\",TEXT,YVAL", "", kFileNameError},
      {":DISK:STOR CHAN1,\"x\",TEXT,CSV,ON,0", "", kDataOutOfRange},
      {":DISK:STOR CHAN1,\"x\",TEXT,CSV,ON,1,0", "", kDataOutOfRange},
      {":DISK:STOR CHAN1,\"x\",INT,VERB,ON", "", kParameterNotAllowed},
      {":DISK:STOR CHAN1,\"x\",INT,CSV", "", kIllegalValue},
      {":DISK:STOR CHAN1,\"x.set\"", "", kNone},
      {":DISK:STOR SETUP3,\"a.txt\"", "", kFileNameError},
      {":DISK:STOR?", "", kUndefinedHeader},
      {":DISK:MST \"m.tsv\",CSV,ON", "", kFileNameError},
      {":DISK:MST \"m\",CSV,ON,HIST", "", kIllegalValue},
      {":DISK:MST \"m\",CSV,ON,CHAN1,CHAN2,CHAN3,CHAN4,WMEM1", "", kParameterNotAllowed},
      {":DISK:MST \"m\",CSV", "", kMissingParameter},
      {":DISK:MST?", "", kUndefinedHeader},
  };
  for (const sHeaderCase& c : cases) Check(c);
  // Nothing was written for the refused stores.
  for (const char* name : {"x.csv", "x.txt", "x.set", "m.tsv", "m.csv", "a.txt"})
    EXPECT_EQ(root.ReadFile(std::string("drives/c/scope/data/") + name), "") << name;
}

}  // namespace transfer_headers_test
