/*
 * Keeps a wizard page's column of step pictures: the constructor makes a blank picture per item
 * id, AddRows lists them in the page's control table, OnInitDialog prepares them once their
 * windows exist, and Show gives each the bitmap BitmapAt picks.
 */
#include "gui/wizard_checklist.h"

#include <utility>

#include "platform/ui/window.h"

CWizardChecklist::CWizardChecklist(std::vector<int32_t> pictureIds) : ids_(std::move(pictureIds)) {
  // pictureIds has been moved from by now, so the count must come from ids_.
  for (size_t k = 0; k < ids_.size(); ++k)
    pictures_.push_back(std::make_unique<CScopePicture>(static_cast<int32_t>(kChecklistBlankBitmap)));
}

// With four steps and step 2, picture 1 gets 822, picture 2 gets 820, pictures 3 and 4 get 821.
uint32_t CWizardChecklist::BitmapAt(int32_t k, int32_t step) {
  if (k < step) return kChecklistDoneBitmap;
  return k == step ? kChecklistArrowBitmap : kChecklistBlankBitmap;
}

void CWizardChecklist::AddRows(std::vector<sDlgCtrlEntry>& rows, int32_t titleId) {
  rows.push_back({&title_, titleId, 0});
  for (size_t k = 0; k < ids_.size(); ++k) rows.push_back({pictures_[k].get(), ids_[k], 0});
}

void FitPictureToBitmap(CScopePicture& picture) {
  const SIZE size = picture.Bitmap().GetSize();
  if (picture.Hwnd() && size.cx > 0 && size.cy > 0)
    ui::SetWindowPos(picture.Hwnd(), HWND(), 0, 0, size.cx, size.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWizardChecklist::OnInitDialog() {
  for (auto& picture : pictures_) {
    picture->SetTransparent(1, false);
    FitPictureToBitmap(*picture);
  }
}

void CWizardChecklist::Show(int32_t step) {
  for (int32_t k = 1; k <= Steps(); ++k) Picture(k).SetBitmap(static_cast<int32_t>(BitmapAt(k, step)), true);
}
