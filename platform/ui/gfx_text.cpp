// Text on a canvas: TextOut with its alignment, and DrawText with line breaks, word breaks,
// prefixes and the calculated rectangle.
#include <algorithm>
#include <string>
#include <utility>

#include "platform/ui/gfx_canvas.h"

namespace gfx {

namespace {
constexpr char kPrefix = '&';
constexpr UINT kHorizontalMask = TA_CENTER;  // TA_CENTER covers TA_RIGHT's bit
constexpr UINT kVerticalMask = TA_BASELINE;  // TA_BASELINE covers TA_BOTTOM's bit

// Sums are kept in 64 bits and saturate here, so an extreme coordinate stops at the limit of LONG
// instead of wrapping to the other side.
LONG ClampLong(int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A line of text to draw: the characters and which of them are underlined.
struct Line {
  // Both members keep the same length: DrawText appends to them in step, and its slices use one
  // pair of indices for both.
  std::string text;
  std::vector<bool> underline;
};
}  // namespace

// Only the address is kept, so the font must outlive its selection.
const Font& Canvas::SelectFont(const Font& font) { return *std::exchange(font_, &font); }

int64_t Canvas::Width(std::string_view text) const {
  int64_t w = 0;
  // The spacing is added after the last character too: three characters of advance 6 with spacing
  // 2 measure 24. A negative spacing can make the sum negative.
  for (char c : text) w += font_->Advance(static_cast<uint8_t>(c)) + char_extra_;
  return w;
}

SIZE Canvas::GetTextExtent(std::string_view text) const {
  return SIZE{ClampLong(Width(text)), font_->height};
}

// Takes device coordinates, so callers add the origin first. The background is painted before the
// glyphs, since the other order would erase them.
void Canvas::DrawRun(int64_t dx, int64_t dy, std::string_view text,
                     const std::vector<bool>& underline) {
  if (dy >= clip_.bottom || dy + font_->height <= clip_.top) return;
  if (bk_mode_ == OPAQUE) {
    // Limiting the loops to the clip keeps the work bounded by the visible area, however long the
    // text is; a negative width leaves nothing to paint.
    const int64_t l = std::max<int64_t>(dx, clip_.left);
    const int64_t r = std::min<int64_t>(dx + Width(text), clip_.right);
    for (int64_t y = std::max<int64_t>(dy, clip_.top);
         y < std::min<int64_t>(dy + font_->height, clip_.bottom); ++y)
      for (int64_t x = l; x < r; ++x) PlotDevice(x, y, bk_colour_);
  }
  // The underline sits one row below the first row under the baseline but stays in the cell: row
  // 12 for height 13 and ascent 11, row 11 for height 12 and ascent 10.
  const int underline_row = std::min(font_->ascent + 1, font_->height - 1);
  int64_t x = dx;
  for (size_t i = 0; i < text.size(); ++i) {
    // Past the clip nothing more can show (spacing may be negative, then every glyph is seen).
    if (char_extra_ >= 0 && x >= clip_.right) break;
    const auto c = static_cast<uint8_t>(text[i]);
    const int advance = font_->Advance(c);
    // A glyph cell is 8 pixels wide and may hold ink beyond its advance, hence the slack. With the
    // clip starting at 100 and an advance of 6, a glyph at 86 is skipped and one at 87 is drawn.
    if (x + advance + 8 > clip_.left) {
      for (int gy = 0; gy < font_->height; ++gy)
        for (int gx = 0; gx < 8; ++gx)
          if (font_->Ink(c, gx, gy)) PlotDevice(x + gx, dy + gy, text_colour_);
      if (i < underline.size() && underline[i])
        for (int gx = 0; gx < advance; ++gx) PlotDevice(x + gx, dy + underline_row, text_colour_);
    }
    x += advance + char_extra_;
  }
}

void Canvas::TextOut(int x, int y, std::string_view text) {
  const bool update_cp = (text_align_ & TA_UPDATECP) != 0;
  // With TA_UPDATECP the x and y arguments are ignored.
  const POINT start = update_cp ? current_ : POINT{x, y};
  const int64_t width = Width(text);
  int64_t left = start.x;
  // The field is compared as a whole: TA_CENTER is 6 and TA_RIGHT is 2, so testing the single bit
  // would take centred text for right-aligned.
  const UINT horizontal = text_align_ & kHorizontalMask;
  if (horizontal == TA_CENTER) {
    left -= width / 2;
  } else if (horizontal == TA_RIGHT) {
    left -= width;
  }
  int64_t top = start.y;
  const UINT vertical = text_align_ & kVerticalMask;
  if (vertical == TA_BASELINE) {
    top -= font_->ascent;
  } else if (vertical == TA_BOTTOM) {
    top -= font_->height;
  }
  DrawRun(left + origin_.x, top + origin_.y, text, {});
  if (update_cp) {
    // From x = 100 with a width of 30, left alignment moves the position to 130 and right
    // alignment to 70, the text's left edge. Centred text leaves it alone, and y never changes.
    if (horizontal == TA_RIGHT) {
      current_.x = ClampLong(left);
    } else if (horizontal != TA_CENTER) {
      current_.x = ClampLong(left + width);
    }
  }
}

// Works in stages: strip prefixes, split at hard breaks, wrap words, then either measure or draw.
// The text alignment and the current position play no part.
int Canvas::DrawText(std::string_view text, RECT& rect, UINT format) {
  // Prefixes first: what is left is what gets measured and drawn.
  Line plain;
  for (size_t i = 0; i < text.size(); ++i) {
    bool mark = false;
    // "&File" becomes "File" with the F marked, and "A&&B" becomes "A&B" with no mark. An '&' at
    // the very end has nothing to mark and is kept as text.
    if (!(format & DT_NOPREFIX) && text[i] == kPrefix && i + 1 < text.size()) {
      ++i;
      mark = text[i] != kPrefix;
    }
    plain.text += text[i];
    plain.underline.push_back(mark);
  }

  // Hard line breaks (CR LF, LF or CR) unless single line.
  std::vector<Line> paragraphs;
  if (format & DT_SINGLELINE) {
    paragraphs.push_back(std::move(plain));
  } else {
    Line cur;
    for (size_t i = 0; i < plain.text.size(); ++i) {
      const char c = plain.text[i];
      if (c == '\r' || c == '\n') {
        if (c == '\r' && i + 1 < plain.text.size() && plain.text[i + 1] == '\n') ++i;
        paragraphs.push_back(std::move(cur));
        cur = Line{};
        continue;
      }
      cur.text += c;
      cur.underline.push_back(plain.underline[i]);
    }
    // The last line is added even when empty, so empty text still counts as one line and "a\r\n"
    // as two.
    paragraphs.push_back(std::move(cur));
  }

  // Word breaks: greedy, at spaces; a word wider than the rectangle is cut where it overflows.
  std::vector<Line> lines;
  const int64_t limit = int64_t{rect.right} - rect.left;
  auto slice = [](const Line& l, size_t from, size_t to) {
    return Line{l.text.substr(from, to - from),
                std::vector<bool>(l.underline.begin() + static_cast<ptrdiff_t>(from),
                                  l.underline.begin() + static_cast<ptrdiff_t>(to))};
  };
  for (Line& para : paragraphs) {
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE) || Width(para.text) <= limit) {
      lines.push_back(std::move(para));
      continue;
    }
    size_t start = 0;
    const size_t n = para.text.size();
    // Each pass must move start forward or the loop would not end: either the cut lies past start,
    // or it falls on a space that is skipped below.
    while (start < n) {
      int64_t w = 0;
      size_t end = start;
      size_t last_space = std::string::npos;
      while (end < n) {
        const int64_t next =
            w + font_->Advance(static_cast<uint8_t>(para.text[end])) + char_extra_;
        // With advances of 6 and a limit of 40, "abc defgh" stops before the 'f' at 36 pixels. The
        // last space is at index 3, so the lines are "abc" and "defgh".
        if (next > limit) break;
        if (para.text[end] == ' ') last_space = end;
        w = next;
        ++end;
      }
      if (end == n) {
        lines.push_back(slice(para, start, n));
        break;
      }
      size_t cut = end;
      // The text up to here ends exactly at a word's end, so the whole stretch fits and no earlier
      // space is needed.
      if (para.text[end] == ' ') {
        cut = end;
      } else if (last_space != std::string::npos && last_space > start) {
        // A space at start itself does not count, since cutting there would give an empty line.
        cut = last_space;
      } else if (end == start) {
        cut = start + 1;  // not even one character fits: one per line
      }
      // Trailing spaces are dropped so that they affect neither the measured width nor centring
      // and right alignment.
      size_t trimmed = cut;
      while (trimmed > start && para.text[trimmed - 1] == ' ') --trimmed;
      lines.push_back(slice(para, start, trimmed));
      start = cut;
      while (start < n && para.text[start] == ' ') ++start;
    }
  }

  const int64_t line_height = font_->height;
  const int64_t total = line_height * static_cast<int64_t>(lines.size());
  // Measuring uses the wrapped lines, so the given width decides the breaks before right is
  // replaced. Left and top stay as they are.
  if (format & DT_CALCRECT) {
    int64_t widest = 0;
    for (const Line& l : lines) widest = std::max(widest, Width(l.text));
    rect.right = ClampLong(int64_t{rect.left} + widest);
    rect.bottom = ClampLong(int64_t{rect.top} + total);
    return ClampLong(total);
  }

  int64_t top = rect.top;
  if (format & DT_SINGLELINE) {
    // Vertical placement applies to single lines only, and bottom wins over centre. In a rectangle
    // from 0 to 20 with 13 rows of text, the top is 7 for bottom and 3 for centre.
    if (format & DT_BOTTOM) {
      top = int64_t{rect.bottom} - line_height;
    } else if (format & DT_VCENTER) {
      top = rect.top + (int64_t{rect.bottom} - rect.top - line_height) / 2;
    }
  }
  // Intersecting can only narrow the clip, so the old rectangle is saved here and put back after
  // the loop.
  const RECT saved_clip = clip_;
  if (!(format & DT_NOCLIP)) IntersectClipRect(rect);
  for (const Line& l : lines) {
    const int64_t w = Width(l.text);
    int64_t left = rect.left;
    if (format & DT_CENTER) {
      // A line wider than the rectangle makes this offset negative, so it overhangs both sides
      // evenly.
      left = rect.left + (limit - w) / 2;
    } else if (format & DT_RIGHT) {
      left = int64_t{rect.right} - w;
    }
    DrawRun(left + origin_.x, top + origin_.y, l.text, l.underline);
    top += line_height;
  }
  clip_ = saved_clip;
  return ClampLong(total);
}

}  // namespace gfx
