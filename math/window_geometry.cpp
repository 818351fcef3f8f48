/*
 * Gathers what is known of the window a signal is drawn in into one flat struct. Screen rows and
 * columns come from the grid rectangle, scales and edge values from the window state, centre,
 * spans and exponents from the signal. The result is reset first, so a false return leaves
 * defaults, not values of an earlier call.
 */
#include "math/window_geometry.h"

#include <cmath>

#include "math/math_signals.h"
#include "signals/scope_signal.h"
#include "signals/window_sig.h"

namespace {
constexpr int32_t kFirstWindow = 0;
constexpr int32_t kVersusKind = 4;
}  // namespace

bool WindowGeometryOf(int32_t id, sWindowGeometry* g) {
  *g = sWindowGeometry();
  const cScopeSignal* s = MathSignal(id);
  const cWindowSig* ws = s ? s->GetWindowSig(kFirstWindow) : nullptr;
  if (ws == nullptr) return false;
  const sScreenRect r = WindowSigNeighbours().GridRect(id, kFirstWindow);
  g->bottom = r.bottom;
  g->top = r.top;
  g->left = r.left;
  g->right = r.right;
  g->centreRow = r.cy;
  g->valuePerRow = ws->valuePerPixel;
  g->verticalCentre = s->GetVerticalCentre(kFirstWindow);
  g->verticalSpan = s->GetVerticalRange(kFirstWindow);
  g->highest = ws->topValue;
  g->lowest = ws->bottomValue;
  g->verticalExponent = s->GetVerticalExponent1(kFirstWindow);
  // A zero or non-finite value per row, or a grid without height, cannot turn rows into values;
  // bottom is the larger number because rows grow downwards.
  g->verticalRange = ws->yStatus != kWindowNothingInside && g->valuePerRow != 0.0 &&
                     std::isfinite(g->valuePerRow) && g->bottom > g->top;
  const sXWindow& x = ws->X();
  g->xInside = x.status == kWindowValid;
  g->xy = s->GetKind(kFirstWindow) == kVersusKind;
  g->leftTime = x.attribute.leftEdge;
  g->rightTime = x.attribute.rightEdge;
  g->timePerColumn = x.attribute.timePerPixel;
  g->firstSampleTime = s->IndexToX(x.attribute.first, kFirstWindow);
  g->firstColumn = static_cast<int32_t>(x.attribute.xFirst);
  g->lastColumn = static_cast<int32_t>(x.attribute.xLast);
  g->horizontalPosition = s->GetHorizontalStart(kFirstWindow);
  g->horizontalSpan = s->GetHorizontalSpan(kFirstWindow);
  g->horizontalExponent = s->GetHorizontalExponent1(kFirstWindow);
  return true;
}
