// The instrument's one document. Its state lives in the control database; the document only
// completes the application's document, frame and view, and answers for the picture another
// program would embed (gui/ole_items.h). Nothing embeds the instrument here: the items are plain
// logic over a recorded canvas.
#pragma once
#include <memory>
#include <vector>

class CScopeCntrItem;
class CScopeSrvrItem;

class CScopeDoc {
 public:
  CScopeDoc();
  ~CScopeDoc();
  CScopeDoc(const CScopeDoc&) = delete;
  CScopeDoc& operator=(const CScopeDoc&) = delete;

  // A new document: nothing of the program's own to set up.
  bool OnNewDocument() { return true; }
  // A new server item for this document, the item through which the whole document is embedded.
  std::unique_ptr<CScopeSrvrItem> OnGetEmbeddedItem();

  // The client items held in the document, in their order (only a document read in holds any).
  const std::vector<std::unique_ptr<CScopeCntrItem>>& ClientItems() const { return items_; }
  CScopeCntrItem* AddClientItem(std::unique_ptr<CScopeCntrItem> item);
  // Every view of the document is updated (no sending view, hint 0).
  void UpdateAllViews() { ++viewUpdates_; }
  int ViewUpdates() const { return viewUpdates_; }
  // The document is itself active in place inside a container.
  bool IsInPlaceActive() const { return inPlaceActive_; }
  void SetInPlaceActive(bool active) { inPlaceActive_ = active; }

 private:
  std::vector<std::unique_ptr<CScopeCntrItem>> items_;
  int viewUpdates_ = 0;
  bool inPlaceActive_ = false;
};
