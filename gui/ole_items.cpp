/*
 * Gives the document's embedded objects their behaviour. The document owns the client items added
 * to it and makes a server item that points back at it; drawing that server item sets a fixed
 * mapping on the canvas and has the first client item record itself there.
 */
#include "gui/ole_items.h"

#include "gui/scope_doc.h"

namespace {
constexpr LONG kPictureExtent = 3000;
constexpr RECT kFirstItemRect{10, 10, 1010, 1010};
constexpr RECT kItemPosition{10, 10, 210, 210};
}  // namespace

CScopeDoc::CScopeDoc() = default;
CScopeDoc::~CScopeDoc() = default;

std::unique_ptr<CScopeSrvrItem> CScopeDoc::OnGetEmbeddedItem() {
  return std::make_unique<CScopeSrvrItem>(this);
}

CScopeCntrItem* CScopeDoc::AddClientItem(std::unique_ptr<CScopeCntrItem> item) {
  // The document takes ownership. The returned pointer is borrowed, and stays valid when the list
  // grows, since only the owning pointers move.
  items_.push_back(std::move(item));
  return items_.back().get();
}

void CScopeCntrItem::OnChange() {
  if (doc_) doc_->UpdateAllViews();
}

void CScopeCntrItem::OnGetItemPosition(RECT* rect) const { *rect = kItemPosition; }

bool CScopeCntrItem::CanActivate() const {
  if (doc_ && doc_->IsInPlaceActive()) return false;
  return true;
}

bool CScopeCntrItem::OnChangeItemPosition(const RECT&) { return true; }

void CScopeCntrItem::OnDeactivateUI(bool) { active_ = false; }

bool CScopeSrvrItem::OnDraw(sItemCanvas& canvas, SIZE*) const {
  canvas.mapMode = kMapAnisotropic;
  canvas.windowOrigin = POINT{0, 0};
  canvas.windowExtent = SIZE{kPictureExtent, kPictureExtent};
  if (doc_ && !doc_->ClientItems().empty())
    doc_->ClientItems().front()->Draw(canvas, kFirstItemRect, kOwnAspect);
  return true;
}

bool CScopeSrvrItem::OnGetExtent(int32_t aspect, SIZE* size) const {
  if (aspect != kAspectContent) return false;
  *size = SIZE{kPictureExtent, kPictureExtent};
  return true;
}
