#include "gui/layout_node.h"

#include <gtest/gtest.h>

#include "gui/scope_ctrl.h"

namespace layout_node_test {

// A control without a window: a rectangle that moves as asked.
class FakeCtrl : public CScopeCtrl {
 public:
  FakeCtrl(int32_t w, int32_t h) : rect_{0, 0, w, h} {}
  RECT GetRect(int32_t = kAllMembers) const override { return rect_; }
  void MoveTo(int32_t x, int32_t y, int32_t = kAllMembers) override {
    // The new rectangle is built in full from the old edges before the assignment, so width and
    // height survive the move.
    rect_ = RECT{x, y, x + (rect_.right - rect_.left), y + (rect_.bottom - rect_.top)};
  }
  void MoveBy(int32_t dx, int32_t dy, int32_t = kAllMembers) override {
    MoveTo(rect_.left + dx, rect_.top + dy);
  }
  void Show(int32_t state) override { shown = state; }
  void Redraw() override { ++redraws; }
  // Stays -1 until Show is first called.
  int32_t shown = -1;
  int redraws = 0;

 private:
  RECT rect_;
};

TEST(LayoutNode, NineAnchorsOnBothAxes) {
  // Parent at (100, 200), 40 x 20; the node's control 10 x 6, offset (1, 2).
  struct Case {
    int32_t anchor;
    int32_t x, y;
  };
  // The anchor's remainder by 3 picks the parent's start, middle or end; its quotient takes off
  // none, half or all of the control's own size. Anchor 5 in x: 100 + 40 - 5 + 1 = 136. Outside 0
  // to 8 the given coordinate stands, without the offset.
  const Case cases[] = {
      {0, 101, 202}, {1, 121, 212}, {2, 141, 222}, {3, 96, 199},  {4, 116, 209},
      {5, 136, 219}, {6, 91, 196},  {7, 111, 206}, {8, 131, 216}, {9, 55, 66},
      {-1, 55, 66},
  };
  FakeCtrl parentCtrl(40, 20);
  sLayoutNode root;
  root.Create(nullptr, &parentCtrl, 100, 200, 0, 0, 100, 200, 0, 0, kShowLive);
  for (const Case& c : cases) {
    FakeCtrl ctrl(10, 6);
    sLayoutNode horizontal, vertical;
    horizontal.Create(&root, &ctrl, 55, 66, 1, 2, 0, 0, c.anchor, 99, kShowLive);
    EXPECT_EQ(horizontal.x, c.x) << c.anchor;
    EXPECT_EQ(horizontal.y, 66) << c.anchor;
    vertical.Create(&root, &ctrl, 55, 66, 1, 2, 0, 0, 99, c.anchor, kShowLive);
    EXPECT_EQ(vertical.x, 55) << c.anchor;
    EXPECT_EQ(vertical.y, c.y) << c.anchor;
    // Both nodes end with this iteration while root lives on, so they leave its child list first.
    EXPECT_TRUE(horizontal.RemoveFrom(&root));
    EXPECT_TRUE(vertical.RemoveFrom(&root));
  }
}

TEST(LayoutNode, CentredOnAParentWithoutAControlSitsAtItsCorner) {
  FakeCtrl ctrl(10, 6);
  sLayoutNode root, node;
  root.Create(nullptr, nullptr, 30, 40, 0, 0, 0, 0, 0, 0, 0);
  node.Create(&root, &ctrl, 0, 0, 0, 0, 0, 0, 4, 4, kShowGreyed);
  // A missing control counts as zero size: 30 + 0 - 10 / 2 = 25, and 40 - 6 / 2 = 37.
  EXPECT_EQ(node.x, 25);
  EXPECT_EQ(node.y, 37);
  EXPECT_EQ(ctrl.shown, kShowGreyed);
}

TEST(LayoutNode, MovingTheRootMovesEveryDescendant) {
  FakeCtrl a(40, 20), b(10, 10), c(6, 6), d(8, 4);
  sLayoutNode root, child, grandchild, second;
  root.Create(nullptr, &a, 0, 0, 0, 0, 0, 0, 0, 0, kShowLive);
  child.Create(&root, &b, 0, 0, 5, 5, 0, 0, 2, 0, kShowLive);
  // Placed from the child's computed position, not the root's: the child is at x 40 + 5 = 45, so
  // this one is at 45 + 5 - 3 = 47.
  grandchild.Create(&child, &c, 0, 0, 0, 3, 0, 0, 4, 2, kShowLive);
  second.Create(&root, &d, 0, 0, 0, 0, 0, 0, 8, 8, kShowLive);
  sLayoutNode* nodes[] = {&child, &grandchild, &second};
  int32_t before[3][2];
  for (int i = 0; i < 3; ++i) before[i][0] = nodes[i]->x, before[i][1] = nodes[i]->y;
  root.MoveBy(10, 0);
  EXPECT_EQ(a.GetRect().left, 10);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(nodes[i]->x, before[i][0] + 10) << i;
    EXPECT_EQ(nodes[i]->y, before[i][1]) << i;
    EXPECT_EQ(nodes[i]->control->GetRect().left, nodes[i]->x) << i;
  }
  EXPECT_GT(c.redraws, 0);
  // Back home: every node where it was laid out first.
  root.ResetPosition();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(nodes[i]->x, before[i][0]) << i;
}

TEST(LayoutNode, ChildListStaysLinkedThroughRemovalsAndReparenting) {
  sLayoutNode p, q, a, b, c;
  p.Create(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  q.Create(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (sLayoutNode* n : {&a, &b, &c}) n->Create(&p, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_FALSE(b.RemoveFrom(&q));  // not under q
  EXPECT_EQ(b.parent, &p);
  EXPECT_TRUE(b.RemoveFrom(&p));
  EXPECT_FALSE(b.RemoveFrom(&p));
  EXPECT_EQ(p.firstChild, &a);
  EXPECT_EQ(a.nextSibling, &c);
  EXPECT_EQ(c.prevSibling, &a);
  // Takes a out of p's list first, so the head passes to c.
  a.Reparent(&q);
  EXPECT_EQ(p.firstChild, &c);
  EXPECT_EQ(c.prevSibling, nullptr);
  EXPECT_EQ(q.firstChild, &a);
  EXPECT_EQ(a.parent, &q);
  // b has no parent here; it joins behind a, at the tail.
  b.Reparent(&q);
  EXPECT_EQ(a.nextSibling, &b);
  EXPECT_EQ(b.prevSibling, &a);
}

}  // namespace layout_node_test
