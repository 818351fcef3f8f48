// Anchored control layout: a tree of custom controls, each node anchored to its parent's control
// by a horizontal and a vertical anchor code and an offset. On each axis, anchor code k puts the
// point k / 3 of the node's control (0 start, 1 middle, 2 end) on the point k % 3 of the parent's
// control, plus the offset; other codes leave the coordinate where it is.
// Moving a node moves its whole subtree with it.
#pragma once
#include <cstdint>

class CScopeCtrl;

// Anchor code 0 on an axis: the node's start on its parent's start (plus the offset).
constexpr int32_t kLayoutAnchorStart = 0;

struct sLayoutNode {
  sLayoutNode* parent = nullptr;
  sLayoutNode* firstChild = nullptr;
  sLayoutNode* nextSibling = nullptr;
  sLayoutNode* prevSibling = nullptr;
  CScopeCtrl* control = nullptr;
  int32_t x = 0, y = 0;  // the control's top-left corner
  int32_t offsetX = 0, offsetY = 0;
  int32_t homeX = 0, homeY = 0;
  int32_t hAnchor = 0, vAnchor = 0;

  // Fills the node, shows its control with `show`, appends it to the parent's children and,
  // under a parent, lays it out; its home is then where it was laid out.
  void Create(sLayoutNode* parent, CScopeCtrl* control, int32_t x, int32_t y, int32_t offsetX,
              int32_t offsetY, int32_t homeX, int32_t homeY, int32_t hAnchor, int32_t vAnchor,
              int32_t show);
  // Computes x and y from the parent's position and the two controls' sizes.
  void Relayout();
  // Unlinks the node from `from`'s children; false when it is not one of them.
  bool RemoveFrom(sLayoutNode* from);
  void Reparent(sLayoutNode* to);
  // Moves the control and the node, then lays out the subtree.
  void MoveBy(int32_t dx, int32_t dy);
  // Back to the home position, the subtree following.
  void ResetPosition();
};

// Lays out each child in order, moves and redraws its control, then the child's own children.
void RelayoutChildren(sLayoutNode* node);

// A control at a position of its own.
struct sPositionedCtrl {
  CScopeCtrl* control = nullptr;
  int32_t x = 0, y = 0;
  void MoveTo(int32_t toX, int32_t toY);
};
