// The read-only report window of formatted text (probe information, calibration and self-test
// results): callers append lines carrying the formatting codes of gui/rich_text_format.h, one at
// a time (SetText) or collected and formatted at once (AddLine, then Flush). With links enabled,
// the pointer over the first link of a line takes the link cursor and selects the link, and a
// click on it opens the service help at the link's topic. The window takes no typing, caret
// placement or selection from the user.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/rich_text_format.h"
#include "gui/scope_hooked_ctrl.h"
#include "platform/ui/cursor.h"

// What opening the service help needs of the application: the help file of a help language and
// book, and the topic page's opening. The defaults know no help file (the service CD box shows).
class cServiceHelpNeighbours {
 public:
  virtual ~cServiceHelpNeighbours() = default;
  // The file name of the help of this language and book; empty for none.
  virtual std::string HelpFileName(int32_t /*language*/, int32_t /*book*/) { return {}; }
  // Opens the topic of the help file found in `folder`; false when it could not.
  virtual bool OpenTopic(const std::string& /*folder*/, const std::string& /*helpFile*/, const std::string& /*topic*/) {
    return false;
  }
};
cServiceHelpNeighbours& ServiceHelpNeighbours();
void InstallServiceHelpNeighbours(std::unique_ptr<cServiceHelpNeighbours> impl);

constexpr const char* kServiceHelpTitle = "Link to Service Help";
constexpr const char* kServiceHelpMissingText =
    "Please insert the Service CD to access the \nservice help utility. \nThe Service CD is only available to "
    "Corvane Repair Faclilities.";
// Where the service help is looked for: the service CD, then (internal mode only) the program folder.
constexpr const char* kServiceCdFolder = "D:\\";
constexpr const char* kProgramFolder = "C:\\scope\\bin";

class CScopeRichTextWindow : public CScopeHookedCtrl {
 public:
  static constexpr size_t kPendingSize = 4096;
  static constexpr size_t kLinkTextSize = 124;
  static constexpr int32_t kDefaultLineHeight = 13;
  static constexpr int32_t kDefaultHelpBook = 2;

  CScopeRichTextWindow();
  ~CScopeRichTextWindow() override;

  // The owner's switches.
  int32_t linksEnabled = 0;
  int32_t helpBook = kDefaultHelpBook;
  int32_t scrollToEnd = 1;

  void Subclass(HWND parent, int32_t id) override;
  int32_t SetTextColor(int32_t index) override;
  int32_t SetBkColor(int32_t index, bool alsoBrush = false) override;

  // Appends the text as a new line at once (and scrolls to the end when asked).
  void SetText(const std::string& text);
  // Collects a line; a line that does not fit beside what is collected flushes that first, and a
  // line too long for the buffer on its own is formatted by itself.
  void AddLine(const std::string& text);
  // Formats what is collected into the window.
  void Flush();
  // Empties the window and forgets the link.
  void Clear();
  // The format at the end of the text back to plain in the window's text colour.
  void AppendFormatted();
  // The topic the next OpenServiceHelp opens.
  void SetLinkText(const std::string& text);
  const std::string& LinkText() const { return linkText_; }
  // Opens the service help at the link text's topic (see the neighbours); without the help on the
  // service CD (or, in internal mode, the program folder) the box says where to get it.
  void OpenServiceHelp();

  const std::string& Pending() const { return pending_; }
  int32_t LineHeight() const { return lineHeight_; }
  int32_t VisibleLines() const { return visibleLines_; }
  // The link under the pointer (client coordinates); empty without one.
  const RECT& LinkRect() const { return linkRect_; }
  bool LinkShown() const { return linkShown_; }
  // The colour number of each character of the window's text (-1: the text colour).
  const std::vector<int32_t>& CharColours() const { return colours_; }

 protected:
  bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  void FormatIntoWindow(const std::string& text);
  void RefreshFrame();
  void ScrollToEnd();
  void TrackLink(POINT client);
  void ClearLinkState();
  void ApplyFormat(const sRichFormat& format);

  std::string pending_;
  std::string linkText_;
  sRichFormat format_;
  std::vector<int32_t> colours_;
  int32_t lineHeight_ = kDefaultLineHeight;
  int32_t visibleLines_ = 0;
  int32_t linkLine_ = 0;
  int32_t linkFirst_ = 0;
  int32_t linkEnd_ = 0;
  RECT linkRect_{};
  bool linkShown_ = false;
  HCURSOR linkCursor_ = nullptr;
  HCURSOR arrowCursor_ = nullptr;
  HCURSOR cursor_ = nullptr;
};
