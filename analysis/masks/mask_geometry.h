// Measures of the mask's own shape that the alignment reads: the extents of the mask polygons,
// where an outline crosses a level, and the opening between the first polygons (the eye's width
// in time and its height in vertical units).
#pragma once
#include <cstdint>

struct sMaskExtent {
  double minimum, maximum;
};
// The smallest and largest x of the valid polygons among 1-8 (+/-3.4028235e38 when none).
sMaskExtent GetMaskXExtent();
// The smallest and largest y of those polygons, +/-100 skipped (100 and -100 when none).
sMaskExtent GetMaskYExtent();

// Walks polygon `index` (0-based) from vertex `*position`, +/-100 vertices skipped, to the first
// edge whose y (axis 1) or x (axis 0) brackets `level`; `*out` is the other coordinate there (a
// vertex on the level gives its own). `*position` moves past that edge. False when none is found.
constexpr int32_t kAxisX = 0, kAxisY = 1;
bool FindPolygonCrossing(int32_t index, double* out, int32_t* position, double level, int32_t axis);

// The eye's width in seconds from the first two defined polygons' crossings of y = 0.5, with
// the polygons' own widths; without them half of delta X.
struct sMaskEyeWidth {
  double width = 0.0;
  double widthA = 0.0, widthB = 0.0;  // the polygons' widths, when all four crossings exist
  bool measured = false;
};
sMaskEyeWidth MeasureMaskEyeWidth(double xDelta);
// The eye's height: the opening between the first two valid polygons at x (the smaller of the
// openings a quarter in from either side when `twoPlaces`), times |levels|; half the levels'
// distance with four or more valid polygons or fewer than two crossings.
double MeasureMaskEyeHeight(double zeroLevel, double oneLevel, bool twoPlaces);
