// The dialogs' tree view: where items go, the selected item's text, and the notifications its
// dialog listed reaching the dialog with the tree.
#include "gui/scope_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/dlg_mgr.h"
#include "gui/scope_dlg.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"

namespace dialog_test {
namespace scope_tree_test {

// Puts a CScopeTree into a small modeless dialog and checks where its items land and which
// WM_NOTIFY messages get through to the dialog. The dialog lists the pairs of control id and code
// it wants; a listed one ends in OnControlChanged, which records the control it was given.
// Notifications are sent to the dialog by hand, so no real selection change is involved in that
// test.
constexpr int32_t kHostId = 4322;
constexpr int32_t kTreeId = 1310;
constexpr int32_t kOtherId = 1311;

class TreeHost : public CScopeDlg {
 public:
  TreeHost() : CScopeDlg(kHostId, HWND()) {
    ui::DialogTemplate t;
    t.cx = 200;
    t.cy = 160;
    t.caption = "Tests";
    t.items = {{WC_TREEVIEW, "", kTreeId, WS_VISIBLE | TVS_HASBUTTONS, 0, 5, 5, 150, 120}};
    SetTemplate(t);
    // The empty row ends the table. Its first row ties the member tree to the template's control,
    // which gives the tree its window when the dialog opens.
    const sDlgCtrlEntry rows[] = {{&tree, kTreeId, 0}, {}};
    SetControlTable(rows);
    AddNotification(kTreeId, TVN_SELCHANGED);
    // No control of the template has this id; it is listed to show what arrives when a
    // notification does not come from a tree.
    AddNotification(kOtherId, TVN_SELCHANGING);
  }
  void OnControlChanged(CScopeCtrl* changed) override { changes.push_back(changed); }
  CScopeTree tree;
  std::vector<CScopeCtrl*> changes;
};

class ScopeTree : public DialogTest {
 protected:
  // The manager owns the host after registration, so the returned pointer is good while the dialog
  // stays registered. EXPECT is used because ASSERT needs a function that returns void.
  TreeHost* Open() {
    auto host = std::make_unique<TreeHost>();
    TreeHost* h = host.get();
    EXPECT_TRUE(g_pDlgMgr->RegisterDialog(std::move(host)));
    EXPECT_EQ(g_pDlgMgr->OpenDialog(kHostId, 0, cDlgMgr::kModeless, -1, 0), 1);
    Pump();
    return h;
  }
  static HTREEITEM Next(HWND tree, WPARAM how, HTREEITEM from = nullptr) {
    return reinterpret_cast<HTREEITEM>(ui::SendMessage(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(from)));
  }
};

TEST_F(ScopeTree, ItemsGoUnderTheirParentOnlyWhenAskedAndTheSelectionGivesItsText) {
  TreeHost* host = Open();
  const HWND tree = host->tree.Hwnd();
  ASSERT_TRUE(tree);
  EXPECT_EQ(host->tree.GetTextColor(), CScopeTree::kTextColour);
  EXPECT_EQ(host->tree.GetBkColor(), CScopeTree::kBackColour);
  const HTREEITEM group = host->tree.InsertItem("Acquisition", nullptr, 1);
  ASSERT_NE(group, nullptr);
  const HTREEITEM child = host->tree.InsertItem("ADC", group, 1);
  const HTREEITEM loose = host->tree.InsertItem("Display", group, 0);  // a parent, but flag 0
  EXPECT_EQ(Next(tree, TVGN_PARENT, child), group);
  EXPECT_EQ(Next(tree, TVGN_PARENT, loose), nullptr);
  // With flag 0 the parent is ignored and the item becomes a top-level neighbour after
  // "Acquisition".
  EXPECT_EQ(Next(tree, TVGN_NEXT, group), loose);
  EXPECT_EQ(host->tree.GetSelectedText(), "");
  ui::SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(child));
  EXPECT_EQ(host->tree.GetSelectedText(), "ADC");
}

TEST_F(ScopeTree, AListedNotificationIsRecordedAndReachesTheDialogWithTheTree) {
  TreeHost* host = Open();
  const HWND dialog = host->Hwnd();
  ASSERT_TRUE(dialog);
  struct Case {
    int32_t from;
    UINT code;
    CScopeCtrl* changed;
    int32_t recorded;
  };
  // The rows share one tree and their order matters: the third still expects TVN_SELCHANGED,
  // recorded by the second, because its own notification is not noted on the tree.
  const Case cases[] = {
      {kTreeId, TVN_SELCHANGING, nullptr, 0},                            // not listed: nothing
      {kTreeId, TVN_SELCHANGED, &host->tree, int32_t(TVN_SELCHANGED)},  // listed for the tree
      {kOtherId, TVN_SELCHANGING, nullptr, int32_t(TVN_SELCHANGED)},     // listed, not a tree: none
  };
  for (const Case& c : cases) {
    host->changes.clear();
    NMHDR hdr;
    // The sender window is the tree in every row, so the outcome depends on the id and the code
    // alone.
    hdr.hwndFrom = host->tree.Hwnd();
    hdr.idFrom = static_cast<UINT_PTR>(c.from);
    hdr.code = c.code;
    ui::SendMessage(dialog, WM_NOTIFY, static_cast<WPARAM>(c.from), reinterpret_cast<LPARAM>(&hdr));
    if (c.code == TVN_SELCHANGING && c.from == kTreeId) {
      EXPECT_TRUE(host->changes.empty());
    } else {
      // One entry is expected even where it is null: the dialog is told, but without a control.
      EXPECT_EQ(host->changes, std::vector<CScopeCtrl*>{c.changed}) << c.from << " " << c.code;
    }
    EXPECT_EQ(host->tree.LastNotification(), c.recorded) << c.from << " " << c.code;
  }
}

}  // namespace scope_tree_test
}  // namespace dialog_test
