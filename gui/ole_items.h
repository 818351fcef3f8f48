// The document's two item kinds as plain logic: the server item, through which the whole
// document would be embedded in another program (its picture's mapping, extent and the first
// client item drawn into it), and the client item, an object held inside the document (its
// position and its answers to changes and activation). The canvas records what an item asks of
// the device it draws on.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/ui/windef.h"

class CScopeDoc;

// Mapping mode of a drawing scaled to its window extent in both directions.
constexpr int32_t kMapAnisotropic = 8;
// The aspect of an item's content, and the value that asks for the item's own aspect.
constexpr int32_t kAspectContent = 1;
constexpr int32_t kOwnAspect = -1;

class CScopeCntrItem;

struct sItemCanvas {
  int32_t mapMode = 0;
  POINT windowOrigin{-1, -1};
  SIZE windowExtent{};
  // Client items drawn, with their rectangles and aspects.
  struct sDrawn {
    const CScopeCntrItem* item;
    RECT rect;
    int32_t aspect;
  };
  std::vector<sDrawn> drawn;
};

class CScopeCntrItem {
 public:
  // Built for a document, or for none when read in with one.
  explicit CScopeCntrItem(CScopeDoc* doc = nullptr) : doc_(doc) {}
  virtual ~CScopeCntrItem() = default;

  void Draw(sItemCanvas& canvas, const RECT& rect, int32_t aspect) const {
    canvas.drawn.push_back({this, rect, aspect});
  }
  // The embedded object changed: every view of the document is updated.
  void OnChange();
  // The item's place in the document.
  void OnGetItemPosition(RECT* rect) const;
  // Not while the document is itself active in place inside a container.
  bool CanActivate() const;
  // A position change is taken as asked (the item's place stays the fixed one).
  bool OnChangeItemPosition(const RECT& rect);
  // Deactivation of the in-place interface; the item is then deactivated as a whole.
  void OnDeactivateUI(bool undoable);
  bool IsActive() const { return active_; }
  void SetActive(bool active) { active_ = active; }

 private:
  CScopeDoc* doc_;
  bool active_ = false;
};

class CScopeSrvrItem {
 public:
  explicit CScopeSrvrItem(CScopeDoc* doc) : doc_(doc) {}
  // The picture: anisotropic mapping, origin (0, 0), extent 3000 x 3000; the document's first
  // client item, if any, drawn into (10, 10)-(1010, 1010) in its own aspect. Always true.
  bool OnDraw(sItemCanvas& canvas, SIZE* size) const;
  // The content's extent is 3000 x 3000; other aspects get the base answer (false, `size` as it
  // was).
  bool OnGetExtent(int32_t aspect, SIZE* size) const;
  CScopeDoc* Document() const { return doc_; }

 private:
  CScopeDoc* doc_;
};
