// The developer's "Test Dialog" (151): a few of the dialog framework's controls side by side (two
// combo boxes, a value field, buttons, a progress bar, a text window and a picture) to look at.
// Its first button asks a question and, on OK, walks the progress bar through its range writing a
// line at each step.
#pragma once
#include <cstdint>
#include <string>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_picture.h"
#include "gui/scope_progress.h"
#include "gui/scope_text_window.h"

constexpr int32_t kDevTestDialogId = 151;

class CTestDlg : public CScopeDlg {
 public:
  static constexpr int32_t kRunButtonId = 56929, kPictureId = 25900, kProgressId = 25901;
  static constexpr int32_t kTextId = 25902;
  static constexpr int32_t kPictureBitmap = 2391;

  explicit CTestDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;
  void OnStdButton(CScopeButton* button, int32_t id) override;

  std::string Text() const;
  int32_t PictureBitmap() const { return picture_.GetBitmapId(); }
  int32_t ProgressCount() const { return count_; }

 private:
  void RunSteps();

  CScopeButton run_;
  CScopePicture picture_{kPictureBitmap};
  CScopeProgress progress_;
  CScopeTextWindow text_{CScopeTextWindow::kScrollVertical, CScopeTextWindow::kOptionLog};
  int32_t count_ = 0;
};
