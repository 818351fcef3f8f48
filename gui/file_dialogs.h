// The load and save dialogs of the instrument's files: programs, setups, waveforms and screen
// images. Each remembers its last folder and file in the registry (key
// SOFTWARE\Corvane\Lumetrum\FileDlg) and starts from a default path when nothing is stored there.
// After OK the dialog does its work (loads or saves; the screen image itself is written by the
// view); in pick-only mode it only keeps the chosen file as its "...QmFilePath" value, and in the
// quick key's mode it keeps it as the quick key's file name. Cancel changes nothing.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "gui/scope_controls.h"
#include "gui/scope_file_dlg.h"

constexpr int32_t kLoadExeDialogId = 2396;
constexpr int32_t kLoadSetupDialogId = 178;
constexpr int32_t kLoadWaveformDialogId = 180;
constexpr int32_t kSaveScreenDialogId = 590;
constexpr int32_t kSaveSetupDialogId = 174;
constexpr int32_t kSaveWaveformDialogId = 176;

// What tells one dialog of the six from another.
struct sFileDlgKind {
  int32_t dialogId;
  bool open;
  const char* title;
  const char* filter;        // pairs of description and pattern, ended by an empty string
  const char* lastValue;     // the registry value of the last file and folder
  const char* pickValue;     // the value of the last chosen file (null: none)
  const char* defaultPath;
  int32_t quickKeyMode;      // the quick key's mode whose file name it picks (-1: none)
};

// The registry's stored path of a value; empty when none is stored.
std::string StoredFileDlgPath(const char* value);
void StoreFileDlgPath(const char* value, const std::string& path);
// The file type of a name by its extension, compared without regard to case ("wfm" 0, "txt" 1,
// "csv" 2, "tsv" 3; -1 for any other).
int32_t WaveformFileTypeOf(const std::string& path);

// What the dialogs do with the files and the settings (installed by tests; the defaults are the
// files module's operations, the setup files and the control database).
class cFileDlgNeighbours {
 public:
  virtual ~cFileDlgNeighbours() = default;
  virtual int32_t Control(int32_t group, int32_t id);
  virtual void SetControl(int32_t group, int32_t id, int32_t value);
  virtual int32_t LoadSetup(const std::string& path);
  virtual int32_t SaveSetup(const std::string& path);
  // Into memory 0-3: the instrument's own file, or a text file.
  virtual int32_t LoadWaveform(int32_t memory, const std::string& path, bool own);
  virtual int32_t SaveMemory(int32_t memory);
  virtual int32_t SaveWaveform(int32_t range, int32_t source, const std::string& path);
  virtual int32_t ExportText(int32_t range, int32_t source, bool withHeader, int32_t format, const std::string& path);
  virtual void SelectSaveFormat(int32_t format, int32_t source);
  virtual void MessageBox(const std::string& text);
  virtual void PauseAcquisition();
  virtual void Commit();
};
cFileDlgNeighbours& FileDlgNeighbours();
void InstallFileDlgNeighbours(std::unique_ptr<cFileDlgNeighbours> impl);

class CRememberingFileDlg : public CScopeFileDlg {
 public:
  explicit CRememberingFileDlg(const sFileDlgKind& kind);
  const sFileDlgKind& Kind() const { return kind_; }
  // Starts in the stored (or default) folder with the stored file, runs the dialog and, after
  // OK, keeps the choice and does the dialog's work.
  INT_PTR DoModal(HWND parent) override;
  // The path the dialog starts from.
  std::string StartPath() const;

 protected:
  // The dialog's own work after OK, the chosen path given.
  virtual void OnFileChosen(const std::string& path) = 0;

 private:
  sFileDlgKind kind_;
};

// "Select Executable": keeps the program for the caller, which starts it.
class CLoadExeDlg : public CRememberingFileDlg {
 public:
  CLoadExeDlg();

 protected:
  void OnFileChosen(const std::string& path) override;
};

// "Load Setup": recalls the setup file.
class CLoadSetupDlg : public CRememberingFileDlg {
 public:
  CLoadSetupDlg();

 protected:
  void OnFileChosen(const std::string& path) override;
};

// "Load Waveform": loads the file into the memory chosen beside the list (25, 22), then keeps the
// memory in its memory file.
class CLoadWaveformDlg : public CRememberingFileDlg {
 public:
  static constexpr int32_t kMemoryId = 49022;
  CLoadWaveformDlg();

 protected:
  void OnFileChosen(const std::string& path) override;

 private:
  CScopeTitle memoryTitle_;
  CScopeComboBox memory_;
};

// "Save Screen": the options beside the list ((35, 91)-(35, 94)); the chosen type becomes the
// image format (35, 95). The view writes the image after OK.
class CSaveScreenDlg : public CRememberingFileDlg {
 public:
  static constexpr int32_t kWaveformsOnlyId = 53091, kInvertId = 53092, kSetupInfoId = 53093,
                           kCompressedId = 53094;
  CSaveScreenDlg();
  // The list starts at the current image format.
  INT_PTR DoModal(HWND parent) override;

 protected:
  void OnFileChosen(const std::string& path) override;

 private:
  CScopeCheck waveformsOnly_, invert_, setupInfo_, compressed_;
};

// "Save Setup": saves the setup file.
class CSaveSetupDlg : public CRememberingFileDlg {
 public:
  CSaveSetupDlg();

 protected:
  void OnFileChosen(const std::string& path) override;
};

// "Save Waveform": the save source (25, 23) as its own file, or as text; the chosen type is the
// save format the source's choices follow.
class CSaveWaveformDlg : public CRememberingFileDlg {
 public:
  CSaveWaveformDlg();
  // The list starts at the current save format.
  INT_PTR DoModal(HWND parent) override;
  void OnTypeChange() override;

 protected:
  void OnFileChosen(const std::string& path) override;
};

// The text of the boxes the waveform save shows.
constexpr const char* kDigitalWfmRefusedText = "File format not allowed on a digital source.";
constexpr const char* kUnknownFileFormatText = "Unknown file format";
