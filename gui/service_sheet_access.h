// The "Service Menus" sheet (dialog 131) as the self-test code reaches it while it is open: the
// service page's progress and output controls, its test selection, the log each page shows and
// the reload of the pages' log views. The sheet derives from cServiceSheetAccess and answers the
// page-level questions (which page is on top, the service page's controls, the log chosen on the
// log page); the lookups below are built on those answers and only read: they create, open and
// close nothing.
#pragma once
#include <cstdint>
#include <string>

class CDlgInterface;
class CScopeTitle;
class CScopeProgress;
class CScopeRichTextWindow;
class CScopeTextWindow;

inline constexpr int32_t kServiceSheetDialogId = 131;
inline constexpr int32_t kServiceTestPage = 0;
inline constexpr int32_t kTestLogPage = 1;
// The log the service page always shows.
inline constexpr const char* kServiceTestLogName = "SerTestLog";

// The service page's controls that the self-test code writes to instead of its own dialog's.
struct sServicePageControls {
  CScopeTitle* progressTitle = nullptr;      // 25464
  CScopeProgress* progressBar = nullptr;     // 25449
  CScopeRichTextWindow* diagnostics = nullptr;  // 25451
  CScopeTextWindow* textWindow = nullptr;    // 25726
  CScopeTextWindow* extraTextWindow = nullptr;  // 25829
};

class cServiceSheetAccess {
 public:
  virtual ~cServiceSheetAccess() = default;

  // ---- what the sheet answers
  // The index of the page on top, as the property sheet reports it.
  virtual int32_t ActivePageIndex() const = 0;
  // The page object at an index (kServiceTestPage, kTestLogPage), or null.
  virtual CDlgInterface* PageAt(int32_t index) = 0;
  virtual sServicePageControls ServicePageControls() = 0;
  // The service page's test tree selection (the value handed to the self-test manager).
  virtual int32_t* ServiceTestSelection() = 0;
  // The log file chosen on the log page; empty when none is.
  virtual std::string ChosenLogName() const = 0;
  // Reloads the log view of the page at an index.
  virtual void ReloadPageLogView(int32_t index) = 0;

  // ---- the lookups: the five controls only while the service page is on top
  CScopeTitle* GetProgressTitle();
  CScopeProgress* GetProgressBar();
  CScopeRichTextWindow* GetDiagnosticsView();
  CScopeTextWindow* GetTextWindow();
  CScopeTextWindow* GetExtraTextWindow();
  // Whatever page is on top.
  int32_t* GetTestSelection() { return ServiceTestSelection(); }
  // The page on top (service or log page), else null.
  CDlgInterface* GetActivePage();
  // The name of the log the page on top shows into `out`, 1; the log page without a chosen log
  // empties `out` and gives 0; any other page index gives 0 and leaves `out` as it was.
  int32_t GetActiveLogName(std::string* out) const;
  void ReloadActiveLogView();
  // Both pages' log views, the service page first.
  void ReloadLogViews();

 private:
  bool ServicePageOnTop() const { return ActivePageIndex() == kServiceTestPage; }
};

// The open sheet, or null while it is not open.
cServiceSheetAccess* GetOpenServiceSheet();
// -1 while the sheet is not open (`out` untouched), else the sheet's GetActiveLogName.
int32_t GetOpenServiceLogName(std::string* out);
// -1 while the sheet is not open, else the index of the page on top.
int32_t GetOpenServiceSheetIndex();
// Null while the sheet is not open, else the page on top.
CDlgInterface* GetOpenServiceSheetPage();
