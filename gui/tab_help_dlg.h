// The tab help button at the lower right of the screen (dialog 25660), which the bottom bar shows
// while it offers tabs: a press pops up the help of the bar's active tab. Beside it the "Select
// Help Language" dialog (827), whose list is the help language setting (18, 19), and the text of
// the shown result panels that printed and saved screens carry below the setup information.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kTabHelpDialogId = 25660;
constexpr int32_t kHelpLanguageDialogId = 827;
// The help file whose popups hold the tabs' help.
constexpr const char* kTabHelpFile = "c:\\scope\\bin\\corvane7123x.hlp";

class CTabHelpDlg : public CScopeDlg {
 public:
  static constexpr int32_t kButtonId = 56912;
  static constexpr uint32_t kButtonImage = 704;
  static constexpr int32_t kDefaultX = 617, kDefaultY = 416;

  CTabHelpDlg();
  BOOL OnInitDialog() override;
  // Any button: the popup of the active tab's topic.
  void OnStdButton(CScopeButton* button, int32_t id) override;
  void OnControlChanged(CScopeCtrl*) override {}

 private:
  CScopeButton button_{CScopeButton::kCaptionFixed};
};

// The help topic of a bottom-bar tab (1-9; 0 for any other value).
int32_t TabHelpTopic(int32_t activeTab);

class CHelpLanguageDlg : public CScopeDlg {
 public:
  static constexpr int32_t kTitleId = 25533, kLanguageId = 46219;

  CHelpLanguageDlg();
  void OnControlChanged(CScopeCtrl*) override {}

 private:
  CScopeTitle title_;
  CScopeComboBox language_;
};

// ---- the result panels' text

// The panels the text reads, by their bit in the set of shown panels.
constexpr uint32_t kTabTextMarkers = 0x01, kTabTextLogic = 0x02, kTabTextResults = 0x04;
constexpr uint32_t kTabTextHistogram = 0x08, kTabTextMaskTest = 0x10;
enum class eTabTextPanel { kMaskTest, kHistogram, kMarkers, kLogic, kMarkerMeas, kResults };

struct sTabTextPanel {
  std::string title;
  std::vector<std::string> rows;  // the rows in use (the results: from the first shown one)
};

// What the text reads. The defaults: the text windows "Mask Test", "Histogram", "Markers",
// "Logic", "Marker Meas" and "Measurements", the controls' texts and the probes' impedance.
class cTabPanelTextNeighbours {
 public:
  virtual ~cTabPanelTextNeighbours() = default;
  virtual uint32_t ShownPanels();
  virtual sTabTextPanel Panel(eTabTextPanel panel);
  // The control's text ("Name value"), its value.
  virtual std::string ControlText(int32_t group, int32_t id);
  virtual int32_t ControlValue(int32_t group, int32_t id);
  // The impedance setting (1-4: 75, 100, 110, 120 Ohms; 0 none) of a channel's probe.
  virtual int32_t ProbeImpedance(int32_t channel);
};
cTabPanelTextNeighbours& TabPanelTextNeighbours();  // never null
void InstallTabPanelTextNeighbours(std::unique_ptr<cTabPanelTextNeighbours> impl);

// Appends the shown panels as text: a block per shown panel, each under its title (first letter
// upper case) and "&", every row ending in a line feed.
void AppendTabPanelText(std::string& text);
