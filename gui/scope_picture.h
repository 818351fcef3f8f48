// Pictures of the dialogs. A picture shows one bitmap resource (masked by its top-left colour or
// opaque); it can follow the current entry of a multiple-choice record through a mapper, have
// other bitmaps drawn into it, and belong to a picture cycle. A picture cycle is a button that
// owns the pictures following it in its dialog group, one per choice of its record: a press of
// the button steps to the next allowed choice, a click on picture k selects the choice it shows,
// and each picture shows its "selected", "normal" or "disabled" bitmap by the record's value and
// allowed set. Pictures past the choices (and every picture of a cycle without entries) are
// hidden and disabled.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "gui/scope_bitmap.h"
#include "gui/scope_hooked_ctrl.h"
#include "platform/ui/controls.h"

class CScopePictureCycle;

class CScopePicture : public CScopeHookedCtrl {
 public:
  // A bitmap id for a record's picture id (context word, picture id).
  using PictureMapper = int32_t (*)(int32_t context, int32_t pictureId);

  explicit CScopePicture(int32_t bitmapId = 0);
  ~CScopePicture() override;

  // 1 at once for the current id; else stores it, loads it (1 for id 0, else the load's result)
  // and, with `redraw`, repaints.
  int32_t SetBitmap(int32_t id, bool redraw);
  int32_t GetBitmapId() const { return bitmapId_; }
  // Loads the current id again (after palette colours changed); 0 for id 0.
  int32_t ReloadBitmap(bool redraw);
  // The previous flag; a change repaints when asked.
  int32_t SetTransparent(int32_t on, bool redraw);
  void ReplaceColor(int32_t from, int32_t to);
  // Draws `source` into the picture's own bitmap at (x, y) (masked when asked); nothing without
  // a source or a bitmap id. The caller repaints.
  void OverlayBitmap(CScopeBitmap* source, int32_t x, int32_t y, bool masked, const RECT* part);
  // Follows the record's current entry through the mapper; refused (0, mapping cleared) when
  // `enable` is 0 or the record is not multiple-choice.
  int32_t SetPictureMapper(int32_t enable, int32_t context, PictureMapper mapper);
  void SetCycleOwner(CScopePictureCycle* cycle, int32_t index);
  CScopePictureCycle* CycleOwner() const { return owner_; }
  // The dialog saw a click on the picture: its owner selects the picture's choice.
  void OnPictureClicked();
  const CScopeBitmap& Bitmap() const { return bitmap_; }
  SIZE LastSize() const { return lastSize_; }
  // The erase step: the area the last bitmap took, in the dialog's background for its look; the
  // last size becomes the current bitmap's.
  void EraseBackground(HDC dc);

  void Subclass(HWND parent, int32_t id) override;
  // 0 hides; any other state shows and repaints (a picture is never disabled here).
  void Show(int32_t state) override;
  void UpdateFromRecord() override;

 protected:
  bool BindsByItemId() const override { return true; }
  bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  void Paint();

  CScopeBitmap bitmap_;
  int32_t bitmapId_ = 0;
  int32_t transparent_ = 1;
  SIZE lastSize_{};
  CScopePictureCycle* owner_ = nullptr;
  int32_t ownerIndex_ = -1;
  int32_t mapContext_ = 0;
  PictureMapper mapper_ = nullptr;
  int32_t mapping_ = 0;
  int32_t pressed_ = 0;
};

class CScopePictureCycle : public CScopeHookedCtrl {
 public:
  CScopePictureCycle();
  ~CScopePictureCycle() override;

  int32_t StateCount() const { return static_cast<int32_t>(count_); }
  // The selected bitmap of a state; the previous id (0 outside 0..N-1).
  int32_t SetImage(int32_t state, int32_t id);
  // The normal bitmap of a state (and its disabled one when asked); the previous normal id.
  int32_t SetAltImage(int32_t state, int32_t id, bool alsoDisabled);
  CScopePicture* GetPicture(int32_t state) const;
  // Sets the bound record from the screen to the choice picture `state` shows.
  void SelectState(int32_t state);
  // The owner-drawn face: a 3-D frame, sunken while pressed, the caption centred.
  void DrawItem(const DRAWITEMSTRUCT& item);

  void Subclass(HWND parent, int32_t id) override;
  void Unsubclass() override;
  void SetHelpId(int32_t id, int32_t mode) override;
  void Show(int32_t state) override;
  void UpdateFromRecord() override;
  void Redraw() override;
  void OnCommand(CDlgInterface* dialog, int32_t item, uint16_t code) override;
  void MoveTo(int32_t x, int32_t y, int32_t member = kAllMembers) override;
  void MoveBy(int32_t dx, int32_t dy, int32_t member = kAllMembers) override;
  void Resize(int32_t width, int32_t height, int32_t member = kAllMembers) override;
  void Grow(int32_t dx, int32_t dy, int32_t member = kAllMembers) override;
  void MoveHome(int32_t member = kAllMembers) override;
  void MoveHomePos(int32_t member = kAllMembers) override;
  void InitHomeRect() override;

 protected:
  bool BindsByItemId() const override { return true; }
  bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  // The part a member index names: the button (0), picture k-1 (k in 1..N), none above.
  CScopeCtrl* Part(int32_t member) const;
  bool InRange(int32_t state) const { return state >= 0 && static_cast<size_t>(state) < count_; }

  size_t count_ = 0;
  std::vector<std::unique_ptr<CScopePicture>> pictures_;
  std::vector<int32_t> selected_, normal_, disabled_;
};
