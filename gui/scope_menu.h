// The application's menu: a menu whose items can be owner-drawn with a bitmap, a text colour and
// an emphasised look in the scope fonts. Each owner-drawn item has a record (the item data the
// owner-draw messages carry), found by its command id or, for a menu bar item, its bar position.
// A menu object holds at most kMaxItemRecords records; one more is refused (the item stays as it
// is) and logged. The last bar item can be a clock.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/windef.h"

class CScopeBitmap;
class CScopeMenu;

class CScopeMenu {
 public:
  static constexpr int32_t kMaxItemRecords = 100;
  // The clock's text: at most this many characters.
  static constexpr size_t kClockChars = 12;

  struct sItemRecord {
    int32_t barPosition = -1;  // -1: an item of a pop-up menu
    int32_t commandId = -1;    // -1: a menu bar item
    std::unique_ptr<CScopeBitmap> bitmap;
    int32_t bitmapWidth = 0;
    int32_t bitmapHeight = 0;
    int32_t transparent = 0;
    std::string text;
    int32_t textWidth = 0;
    int32_t textHeight = 0;
    COLORREF colour = 0;  // 0: the system's menu text colour
    int32_t emphasis = 0;
    const CScopeMenu* owner = nullptr;
  };

  CScopeMenu();
  ~CScopeMenu();
  CScopeMenu(const CScopeMenu&) = delete;
  CScopeMenu& operator=(const CScopeMenu&) = delete;

  // The menu this object owns (destroyed with it); Detach hands it back.
  void Attach(HMENU menu);
  HMENU Detach();
  HMENU GetSafeHmenu() const { return menu_; }

  // The first record whose command id or bar position is `key`; -1 when none.
  int32_t FindItem(int32_t key) const;
  const sItemRecord* Record(int32_t index) const;
  int32_t RecordCount() const { return count_; }

  // Gives command `key` bitmap resource `bitmapId` (0: none), drawn masked with `transparent`,
  // in `popup` or the object's own menu. 0 when the bitmap cannot be loaded.
  int32_t SetItemBitmap(int32_t key, uint32_t bitmapId, int32_t transparent, HMENU popup);
  // Colour, text (null: kept) and emphasis of command `key`.
  int32_t SetItemStyle(int32_t key, COLORREF colour, const char* text, int32_t emphasis,
                       HMENU popup);
  // A new text for command `key`, colour and emphasis kept.
  int32_t SetItemText(int32_t key, const char* text, HMENU popup);
  // Every item of the bar becomes owner-drawn; the last is the clock.
  void MakeBarOwnerDrawn();
  // The current time into the clock item (32572), then the main window's bar is redrawn.
  void UpdateClock();
  // The clock's text for a time of day: hours without a leading zero (a blank instead) and
  // minutes, in 12-hour form with " AM" or " PM" for language 0, else 24-hour form.
  static std::string ClockText(int32_t hours, int32_t minutes, int32_t language);

  // The owner-draw operations (the item data is the record).
  static void MeasureItem(MEASUREITEMSTRUCT& request);
  void DrawItem(const DRAWITEMSTRUCT& request) const;

  // The text of an owner-drawn item (the platform keeps none for it): the record's text from the
  // menu object that drew it; "" when no living menu object has one.
  static std::string OwnerDrawnText(HMENU menu, int position);

  int32_t LeftMargin() const { return leftMargin_; }
  int32_t BitmapSpacing() const { return spacing_; }

 private:
  sItemRecord* NewRecord();
  int32_t Apply(sItemRecord& record, HMENU menu);

  HMENU menu_{};
  std::array<sItemRecord, kMaxItemRecords> records_;
  int32_t count_ = 0;
  int32_t leftMargin_;
  int32_t spacing_;
};

// The clock record's index (shared by every menu object), -1 before a bar was made owner-drawn.
int32_t ClockRecordIndex();
