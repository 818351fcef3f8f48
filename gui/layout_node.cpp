/*
 * Places controls that are anchored to one another and keeps a subtree together when one of its
 * nodes moves. Relayout derives a node's x and y from its parent's stored position, so a parent
 * has to be placed before its children, and RelayoutChildren walks down in that order. Relayout
 * changes only the stored coordinates; the controls on the screen follow in RelayoutChildren,
 * MoveBy and ResetPosition.
 */
#include "gui/layout_node.h"

#include "gui/scope_ctrl.h"

namespace {
constexpr int32_t kAnchorCodes = 9;
constexpr int32_t kPoints = 3;  // start, middle, end

void Size(const CScopeCtrl* control, int32_t* w, int32_t* h) {
  // Without a control the extent is zero, so the node's start, middle and end are one point.
  if (!control) {
    *w = *h = 0;
    return;
  }
  const RECT r = control->GetRect();
  *w = r.right - r.left;
  *h = r.bottom - r.top;
}

// The coordinate of an anchor on one axis: the parent's point (code % 3) of its extent, less the
// node's own point (code / 3) of its extent.
int32_t Anchored(int32_t code, int32_t current, int32_t base, int32_t parentExtent,
                 int32_t ownExtent) {
  if (code < 0 || code >= kAnchorCodes) return current;
  // Code 5 puts the node's middle (5 / 3 = 1) on the parent's end (5 % 3 = 2): base 100, parent
  // extent 200 and own extent 40 give 100 + 200 - 20 = 280.
  const int32_t parentPoint = code % kPoints, ownPoint = code / kPoints;
  return base + parentPoint * parentExtent / 2 - ownPoint * ownExtent / 2;
}
}  // namespace

void sLayoutNode::Create(sLayoutNode* p, CScopeCtrl* c, int32_t atX, int32_t atY, int32_t dx,
                         int32_t dy, int32_t hx, int32_t hy, int32_t h, int32_t v,
                         int32_t show) {
  // The old links are dropped without telling the neighbours, so the node must not be in a tree
  // here.
  parent = nullptr;
  firstChild = nextSibling = prevSibling = nullptr;
  control = c;
  x = atX;
  y = atY;
  offsetX = dx;
  offsetY = dy;
  homeX = hx;
  homeY = hy;
  hAnchor = h;
  vAnchor = v;
  if (control) control->Show(show);
  if (!p) return;
  Reparent(p);
  Relayout();
  homeX = x;
  homeY = y;
}

void sLayoutNode::Relayout() {
  if (!parent) return;
  int32_t W = 0, H = 0, w = 0, h = 0;
  Size(parent->control, &W, &H);
  Size(control, &w, &h);
  x = Anchored(hAnchor, x, parent->x + offsetX, W, w);
  y = Anchored(vAnchor, y, parent->y + offsetY, H, h);
}

bool sLayoutNode::RemoveFrom(sLayoutNode* from) {
  if (!from) return false;
  for (sLayoutNode* n = from->firstChild; n; n = n->nextSibling) {
    if (n != this) continue;
    if (prevSibling) prevSibling->nextSibling = nextSibling;
    else from->firstChild = nextSibling;
    if (nextSibling) nextSibling->prevSibling = prevSibling;
    prevSibling = nextSibling = nullptr;
    parent = nullptr;
    return true;
  }
  return false;
}

void sLayoutNode::Reparent(sLayoutNode* to) {
  // The sibling pointers can serve only one list, so the node leaves its old parent first.
  if (parent) RemoveFrom(parent);
  if (!to) return;
  parent = to;
  sLayoutNode** link = &to->firstChild;
  sLayoutNode* last = nullptr;
  while (*link) {
    last = *link;
    link = &(*link)->nextSibling;
  }
  *link = this;
  prevSibling = last;
  nextSibling = nullptr;
}

void RelayoutChildren(sLayoutNode* node) {
  if (!node) return;
  for (sLayoutNode* c = node->firstChild; c; c = c->nextSibling) {
    c->Relayout();
    if (c->control) {
      c->control->MoveTo(c->x, c->y);
      c->control->Redraw();
    }
    // The grandchildren are laid out from c's x and y, which must be final by now.
    RelayoutChildren(c);
  }
}

void sLayoutNode::MoveBy(int32_t dx, int32_t dy) {
  if (control) control->MoveBy(dx, dy);
  // The offsets stay as they are, so a later Relayout takes an anchored node back to its anchor.
  x += dx;
  y += dy;
  RelayoutChildren(this);
}

void sLayoutNode::ResetPosition() {
  // Home is an absolute position and does not shift when the parent has moved since Create.
  if (control) control->MoveTo(homeX, homeY);
  x = homeX;
  y = homeY;
  RelayoutChildren(this);
}

void sPositionedCtrl::MoveTo(int32_t toX, int32_t toY) {
  if (control) {
    control->MoveTo(toX, toY);
    control->Redraw();
  }
  x = toX;
  y = toY;
}
