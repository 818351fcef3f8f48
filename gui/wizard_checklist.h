// The setup checklist the wizards' pages show down their left side: a picture per step, an
// arrow at the page's step, check marks before it, blanks after.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "gui/dlg_interface.h"
#include "gui/scope_controls.h"
#include "gui/scope_picture.h"

constexpr uint32_t kChecklistArrowBitmap = 820, kChecklistBlankBitmap = 821, kChecklistDoneBitmap = 822;

// The picture's window takes its bitmap's size: a place rounded from dialog units a row or column
// larger would keep an unpainted edge.
void FitPictureToBitmap(CScopePicture& picture);

class CWizardChecklist {
 public:
  // One step per picture item id, in order.
  explicit CWizardChecklist(std::vector<int32_t> pictureIds);

  int32_t Steps() const { return static_cast<int32_t>(pictures_.size()); }
  // The picture of step k (1..Steps()) on a page standing for `step` (0: none reached yet;
  // past the last: every step done).
  static uint32_t BitmapAt(int32_t k, int32_t step);
  CScopePicture& Picture(int32_t k) { return *pictures_[static_cast<size_t>(k - 1)]; }
  // Adds the title's and the pictures' rows to a page's control table.
  void AddRows(std::vector<sDlgCtrlEntry>& rows, int32_t titleId);
  // Once the page's window is made: the marks show on the page's background.
  void OnInitDialog();
  // Every picture for a page standing for `step`.
  void Show(int32_t step);

 private:
  std::vector<int32_t> ids_;
  CScopeTitle title_;
  // Made with a picture, so that the first erase already covers the picture's place.
  std::vector<std::unique_ptr<CScopePicture>> pictures_;
};
