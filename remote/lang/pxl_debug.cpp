/*
 * Puts a tracing layer over a pxl_stream: operations other than close are passed to the traced
 * stream's saved table, and reads and writes are also recorded as text in an input and an output
 * line. note_error marks the character at fault, and end_of_unit hands the pair to the raw
 * callback and clears it. The built-in callback, format_unit, collects display rows over the units
 * of a message and gives them to the formatted callback at its end. The mode may change on another
 * thread, so the clearing it needs is posted and done by the tracing thread.
 */
#include "remote/lang/pxl_debug.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "remote/lang/pxl_memmgr.h"
#include "remote/lang/pxl_reporter.h"

namespace {

struct DebugState : sPxlDebugState {
  uintptr_t traced_driver;  // the traced stream's own driver word (restored on close)
  int32_t last_unit_len;    // characters the last traced input code wrote
  // The mode is switched from the user-interface thread while the session's thread traces:
  // the switch only posts what to clear, and the session's thread clears it.
  int32_t clear_lines;
  int32_t clear_display;
};

int32_t mode_of(DebugState* d) { return std::atomic_ref<int32_t>(d->mode).load(); }

void clear_pair(sPxlLinePair* p);
void table_clear(sPxlDisplayTable* t);

// Applies a mode switch's clearing on the tracing thread.
void settle(DebugState* d) {
  // exchange takes the request and resets it in one step, so a switch posted meanwhile is kept for
  // the next call. The open block count goes too; otherwise its closing "12 >" would land in the
  // emptied line.
  if (std::atomic_ref<int32_t>(d->clear_lines).exchange(0) && d->lines) {
    clear_pair(d->lines);
    d->block_count = -1;
  }
  if (std::atomic_ref<int32_t>(d->clear_display).exchange(0)) table_clear(d->display);
}

DebugState* st(pxl_stream* s) { return static_cast<DebugState*>(pxl_debug_state(s)); }

// ---- trace lines ----------------------------------------------------------------------------

void line_clear(sPxlTraceLine* l) {
  l->start = l->buffer;
  l->cursor = l->buffer;
  // The final byte of the buffer is kept for the terminator that end_of_unit and render_input
  // write at the cursor.
  l->last = l->buffer + kPxlTraceLineSize - 1;
  l->state = 0;
  l->buffer[0] = '\0';
}

// A line keeps at most 79 characters; writes beyond are dropped.
int line_put(sPxlTraceLine* l, char c) {
  // States: 0 empty, 1 has text, 2 full. The return value counts the characters really stored, 0
  // or 1.
  if (l->state == 2) return 0;
  *l->cursor++ = c;
  l->state = 1;
  if (l->cursor >= l->last) {
    l->cursor = l->last;
    l->state = 2;
  }
  return 1;
}

int line_escape(sPxlTraceLine* l, char c) {
  int n = line_put(l, '~');
  // The line was full before, or the '~' has just filled it. In the first case n is 0 and the text
  // stays as it is; in the second n is 1 and the '~' becomes a space.
  if (l->state == 2) {
    // No line ends in half an escape.
    if (n) l->cursor[-1] = ' ';
    return n;
  }
  return n + line_put(l, c);
}

// Writes one stream code as trace text and returns how many characters went in, which
// dbg_unget_char needs to take them back. With room in the line, 'A' gives 1, a newline (10) gives
// "~l" and 2, and the two query-error codes give 0. '~' (126) is left out of the plain range so
// that it is doubled and can be told from an escape.
int trace_code(sPxlTraceLine* l, pxl_code code) {
  if ((code >= 32 && code <= 125) || (code >= 127 && code <= 255))
    return line_put(l, static_cast<char>(code));
  switch (code) {
    case '~':
      return line_escape(l, '~');
    case 10:
      return line_escape(l, 'l');
    case PXL_CODE_END:
      return line_escape(l, '^');
    case PXL_CODE_NL_END:
      return line_escape(l, 'n');
    case PXL_CODE_GET:
      return line_escape(l, 'g');
    case PXL_CODE_DCAS:
      return line_escape(l, 'd');
    case PXL_CODE_EOF:
      return line_escape(l, 'e');
    case PXL_CODE_QUERY_UNTERMINATED:
    case PXL_CODE_QUERY_INTERRUPTED:
      return 0;
    default:
      return line_put(l, '$');
  }
}

void line_text(sPxlTraceLine* l, const char* text) {
  for (; *text; ++text) line_put(l, *text);
}

bool line_empty(const sPxlTraceLine* l) { return l->cursor == l->start; }

void clear_pair(sPxlLinePair* p) {
  line_clear(&p->input);
  line_clear(&p->output);
  p->error_position = nullptr;
  p->error_code = 0;
  p->end_of_message = 0;
}

// Turns the letter after a '~' into display text, so its cases must match the letters trace_code
// writes. On null the callers print the '~' as an ordinary character.
const char* expansion(char e) {
  switch (e) {
    case '^':
      return "<END>";
    case 'd':
      return "<DCAS>";
    case 'e':
      return "<EOF>";
    case 'g':
      return "<GET>";
    case 'l':
      return "<NL>";
    case 'n':
      return "<NL+END>";
    case '~':
      return "~";
    default:
      return nullptr;
  }
}

// Has to run before the lines are written or read, because it also applies a pending clear. While
// tracing is off the request stays posted.
bool tracing(DebugState* d) {
  if (mode_of(d) == PXL_TRACE_OFF || !d->lines) return false;
  settle(d);
  return true;
}

// block_count is -1 while no block is open. Block reads in a row add up in one entry: 10 and then
// 2 bytes give "<block, len = 12 >" once the next code is read.
void close_block_count(DebugState* d) {
  if (d->block_count < 0) return;
  char text[24];
  std::snprintf(text, sizeof text, "%d >", d->block_count);
  line_text(&d->lines->input, text);
  d->block_count = -1;
}

// ---- display table --------------------------------------------------------------------------

void table_clear(sPxlDisplayTable* t) {
  if (!t) return;
  for (int i = 0; i < t->count; ++i) t->lines[i][0] = '\0';
  t->input_line = t->error_line = t->output_line = -1;
  t->next_free = 0;
}

int table_take(sPxlDisplayTable* t) {
  if (t->next_free < t->count) return t->next_free++;
  return t->count - 1;  // a long message keeps writing into its last line
}

// Appends to the row and cuts the text at size - 1 characters so that the terminator fits. A
// negative index, meaning no such row, is ignored.
void table_write(sPxlDisplayTable* t, int i, const char* text) {
  if (i < 0) return;
  char* line = t->lines[i];
  size_t n = std::strlen(line);
  while (*text && n + 1 < static_cast<size_t>(t->size)) line[n++] = *text++;
  line[n] = '\0';
}

void table_put(sPxlDisplayTable* t, int i, char c) {
  char s[2] = {c, '\0'};
  table_write(t, i, s);
}

int table_len(sPxlDisplayTable* t, int i) {
  return i < 0 ? 0 : static_cast<int>(std::strlen(t->lines[i]));
}

// Moves the row pointers instead of copying text, so every buffer stays in the table for
// free_state. With rows 0-3 in use, dropping row 1 moves rows 2 and 3 up, puts the emptied buffer
// in row 3 and sets next_free to 3; an output_line of 2 becomes 1.
void table_drop(sPxlDisplayTable* t, int i) {
  if (i < 0 || i >= t->next_free) return;
  char* dropped = t->lines[i];
  for (int j = i; j + 1 < t->next_free; ++j) t->lines[j] = t->lines[j + 1];
  t->lines[t->next_free - 1] = dropped;
  dropped[0] = '\0';
  --t->next_free;
  for (int32_t* idx : {&t->input_line, &t->error_line, &t->output_line}) {
    if (*idx == i)
      *idx = -1;
    else if (*idx > i)
      --*idx;
  }
}

bool has_marker(sPxlDisplayTable* t, int i) { return i >= 0 && std::strchr(t->lines[i], '^'); }

void write_error_line(DebugState* d, int column, int16_t code) {
  sPxlDisplayTable* t = d->display;
  int e = t->error_line;
  if (e < 0) return;
  // The prefix is as long as the "> " of the input row, so one column number is valid in both
  // rows.
  if (table_len(t, e) == 0) table_write(t, e, "? ");
  while (table_len(t, e) < column) table_put(t, e, ' ');
  table_put(t, e, code ? '^' : ' ');
  // The message text is added only while at most one row follows the error row. At a first error
  // the error row is 1, the output row 2 and next_free 3, so 1 >= 1 holds and row 3 takes the
  // text. Another error in the same message finds next_free 4, and 1 >= 2 fails.
  if (code && e >= t->next_free - 2) {
    int line = table_take(t);
    table_write(t, line, "? ");
    // Without a registered reporter the new row keeps just its "? " prefix.
    if (sPxlReporter* r = d->hapreporter) {
      char text[160];
      const char* msg = r->text_of(r, code);
      std::snprintf(text, sizeof text, "%d, %s", r->standard_number(r, code), msg ? msg : "");
      table_write(t, line, text);
    }
  }
}

// The built-in raw callback: adds one unit's lines to the display table, with escapes expanded and
// the error marked. The rows stay open between units until a pair arrives with end_of_message set.
void format_unit(pxl_stream* debug, sPxlLinePair* pair, intptr_t) {
  DebugState* d = st(debug);
  sPxlDisplayTable* t = d->display;
  if (!t) return;
  // -1 means that a new message begins; later units continue in the rows already open. The order
  // input, error, output matters, since write_error_line looks at how many rows follow the error
  // row.
  if (t->input_line < 0) {
    t->input_line = table_take(t);
    table_write(t, t->input_line, "> ");
    t->error_line = table_take(t);
    t->output_line = table_take(t);
    table_write(t, t->output_line, "< ");
  }
  const char* s = pair->input.start;
  int n = static_cast<int>(pair->input.cursor - pair->input.start);
  // Offset of the faulty character, or -1 for none. note_error points at the last character
  // stored, which for an escape is its letter, so the tests below accept i and i + 1.
  int err = pair->error_position ? static_cast<int>(pair->error_position - s) : -1;
  int column = -1;
  bool error_written = false;
  for (int i = 0; i < n; ++i) {
    int cur = t->input_line;
    if (s[i] == '~' && i + 1 < n) {
      char e = s[i + 1];
      if (e == 'd' || e == 'g') {
        // A bus event gets a line of its own and the input continues below it.
        if (column >= 0 && !error_written) {
          // The marker has to be written now, because its column belongs to the input row that is
          // about to be left.
          write_error_line(d, column, pair->error_code);
          error_written = true;
        }
        int ev = table_take(t);
        table_write(t, ev, "! ");
        table_write(t, ev, expansion(e));
        // An error row without a '^' has nothing to show and is removed; a fresh one is then taken
        // for the event itself. With enough rows, "A~dB" without error or output ends up as "> A",
        // "! <DCAS>", "> B".
        if (!has_marker(t, t->error_line)) table_drop(t, t->error_line);
        t->error_line = table_take(t);
        if ((err == i || err == i + 1) && !error_written) {
          // Column 2 is the first place after the "! " prefix, where the event's text starts.
          write_error_line(d, 2, pair->error_code);
          error_written = true;
        }
        if (!has_marker(t, t->error_line)) table_drop(t, t->error_line);
        t->input_line = table_take(t);
        table_write(t, t->input_line, "> ");
        t->error_line = table_take(t);
        ++i;
        continue;
      }
      if (const char* x = expansion(e)) {
        if (err == i || err == i + 1) column = table_len(t, cur);
        table_write(t, cur, x);
        ++i;
        continue;
      }
    }
    // The column is taken before the character is added. For "ABC" failing at C the row holds ">
    // AB", so the column is 4, exactly where the C is put next.
    if (err == i) column = table_len(t, cur);
    table_put(t, cur, s[i]);
  }
  // Without an error only the prefix and a blank are written, so the row has no '^' and is dropped
  // at the end of the message unless a later unit fails.
  if (!error_written)
    write_error_line(d, column < 0 ? 2 : column, column < 0 ? 0 : pair->error_code);
  const char* o = pair->output.start;
  int on = static_cast<int>(pair->output.cursor - pair->output.start);
  for (int i = 0; i < on; ++i) {
    if (o[i] == '~' && i + 1 < on) {
      if (const char* x = expansion(o[i + 1])) {
        table_write(t, t->output_line, x);
        ++i;
        continue;
      }
    }
    table_put(t, t->output_line, o[i]);
  }
  if (pair->end_of_message) {
    // table_drop corrects the other indices each time, so the tests that follow still look at the
    // right rows.
    if (!has_marker(t, t->error_line)) table_drop(t, t->error_line);
    if (t->input_line >= 0 && std::strcmp(t->lines[t->input_line], "> ") == 0)
      table_drop(t, t->input_line);  // input that went on after a bus event, then ended
    if (t->output_line >= 0 && std::strcmp(t->lines[t->output_line], "< ") == 0)
      table_drop(t, t->output_line);
    if (d->formatted)
      d->formatted(const_cast<const char* const*>(t->lines), t->next_free, d->formatted_user);
    // The rows given to the callback hold their text only during the call; they are emptied here
    // and reused for the next message.
    table_clear(t);
  }
}

void raw_default(pxl_stream*, sPxlLinePair*, intptr_t) {}
void formatted_default(const char* const*, int32_t, intptr_t) {}

// ---- stream operations ----------------------------------------------------------------------

pxl_code dbg_get_char(pxl_stream* s) {
  DebugState* d = st(s);
  // Goes through the saved table, not the stream's own getChar word: on a stream changed in place
  // that word is this function, and the call would recurse without end.
  pxl_code c = d->traced_ops->getChar(d->traced);
  if (tracing(d)) {
    // A block read before this code is finished first, so that its count stands in front of the
    // code.
    close_block_count(d);
    d->last_unit_len = trace_code(&d->lines->input, c);
  }
  return c;
}

int32_t dbg_unget_char(pxl_stream* s) {
  DebugState* d = st(s);
  int32_t r = d->traced_ops->ungetChar(d->traced);
  // Takes the last code's characters back out of the trace: two for an escape, one for a plain
  // character. A full line is left as it is.
  if (tracing(d) && d->lines->input.state != 2) {
    sPxlTraceLine* l = &d->lines->input;
    for (int i = 0; i < d->last_unit_len && l->cursor > l->start; ++i) --l->cursor;
    if (l->cursor == l->start) l->state = 0;
  }
  // A second unget without a read in between then removes nothing more from the trace.
  d->last_unit_len = 0;
  return r;
}

int32_t dbg_get_block(pxl_stream* s, uint8_t* dest, int32_t n) {
  DebugState* d = st(s);
  int32_t r = d->traced_ops->getBlock(d->traced, dest, n);
  if (tracing(d)) {
    if (d->block_count < 0) {
      line_text(&d->lines->input, "<block, len = ");
      d->block_count = 0;
    }
    if (r > 0) d->block_count = static_cast<int16_t>(d->block_count + r);
  }
  d->last_unit_len = 0;
  return r;
}

int32_t dbg_put_char(pxl_stream* s, pxl_code c) {
  DebugState* d = st(s);
  int32_t r = d->traced_ops->putChar(d->traced, c);
  // Recorded whatever the traced stream answered; its result goes back to the caller unchanged.
  if (tracing(d)) trace_code(&d->lines->output, c);
  return r;
}

int32_t dbg_put_block(pxl_stream* s, const uint8_t* src, int32_t n) {
  DebugState* d = st(s);
  int32_t r = d->traced_ops->putBlock(d->traced, src, n);
  if (tracing(d))
    for (int32_t i = 0; i < n; ++i) line_put(&d->lines->output, static_cast<char>(src[i]));
  return r;
}

int32_t dbg_put_block_unbuff(pxl_stream* s, const uint8_t* src, int32_t n) {
  DebugState* d = st(s);
  int32_t r = d->traced_ops->putBlockUnbuff(d->traced, src, n);
  if (tracing(d))
    for (int32_t i = 0; i < n; ++i) line_put(&d->lines->output, static_cast<char>(src[i]));
  return r;
}

// Passed on without a trace entry, as are the wait, control, status and status-byte operations
// that follow.
int32_t dbg_put_call(pxl_stream* s, pxl_put_call_fn fn, intptr_t user) {
  DebugState* d = st(s);
  return d->traced_ops->putCall(d->traced, fn, user);
}
int32_t dbg_put_wait(pxl_stream* s) {
  DebugState* d = st(s);
  return d->traced_ops->putWait(d->traced);
}
int32_t dbg_control(pxl_stream* s, pxl_io_request* r) {
  DebugState* d = st(s);
  return d->traced_ops->control(d->traced, r);
}
intptr_t dbg_status(pxl_stream* s, pxl_io_request* r) {
  DebugState* d = st(s);
  return d->traced_ops->status(d->traced, r);
}
int32_t dbg_spoll_set(pxl_stream* s, uint8_t b) {
  DebugState* d = st(s);
  return d->traced_ops->spollSet(d->traced, b);
}
int32_t dbg_spoll_clear(pxl_stream* s, uint8_t b) {
  DebugState* d = st(s);
  return d->traced_ops->spollClear(d->traced, b);
}
int32_t dbg_spoll_read(pxl_stream* s) {
  DebugState* d = st(s);
  return d->traced_ops->spollRead(d->traced);
}
int32_t dbg_spoll_en_set(pxl_stream* s, uint8_t m) {
  DebugState* d = st(s);
  return d->traced_ops->spollEnSet(d->traced, m);
}
int32_t dbg_spoll_en_read(pxl_stream* s) {
  DebugState* d = st(s);
  return d->traced_ops->spollEnRead(d->traced);
}

// Also used on a half-built state when creation fails. The registered reporter, the traced stream
// and own_stream are not released here.
void free_state(DebugState* d) {
  pxl_memmgr* m = d->memmgr;
  if (d->display) {
    if (d->display->lines)
      for (int i = 0; i < d->display->count; ++i) pxl_free(m, d->display->lines[i]);
    pxl_free(m, d->display->lines);
    pxl_free(m, d->display);
  }
  pxl_free(m, d->lines);
  pxl_free(m, d->private_ops);
  pxl_free(m, d);
}

void dbg_close_state(pxl_stream* s) {
  DebugState* d = st(s);
  if (!d) return;
  // own and the memory manager are copied out first, because free_state releases d. The traced
  // stream is detached but not closed.
  pxl_stream* own = d->own_stream;
  if (!own) {
    // A stream changed in place gets its own table and driver word back.
    d->traced->ops = d->traced_ops;
    d->traced->getChar = d->traced_ops->getChar;
    d->traced->driver = d->traced_driver;
  }
  pxl_memmgr* m = d->memmgr;
  free_state(d);
  pxl_free(m, own);
}

int32_t dbg_close(pxl_stream* s) {
  dbg_close_state(s);
  return 0;
}

// ---- debug-state operations -----------------------------------------------------------------

void note_error(pxl_stream* s, int16_t code) {
  DebugState* d = st(s);
  // Only the first error of a unit is kept; clear_pair sets the code back to 0 for the next unit.
  if (!d || !tracing(d) || d->lines->error_code) return;
  d->lines->error_code = code;
  sPxlTraceLine* l = &d->lines->input;
  // An error before any input gets a blank to stand on, which also makes the line non-empty so
  // that end_of_unit does not skip it.
  if (line_empty(l)) line_put(l, ' ');
  d->lines->error_position = l->cursor > l->start ? l->cursor - 1 : l->start;
}

// Renders the current input line with escapes expanded and "<Err>" right after the failing
// character, for example "AB<Err>C". Returns 1 if there was text and 0 if not; the text is cut at
// size - 1 characters.
int32_t render_input(pxl_stream* s, char* out, int32_t size) {
  DebugState* d = st(s);
  if (!out || size <= 0) return 0;
  out[0] = '\0';
  if (!d || !tracing(d)) return 0;
  sPxlTraceLine* l = &d->lines->input;
  if (line_empty(l)) return 0;
  *l->cursor = '\0';
  int32_t n = 0;
  auto emit = [&](const char* text) {
    for (; *text && n + 1 < size; ++text) out[n++] = *text;
  };
  for (char* p = l->start; p < l->cursor; ++p) {
    char one[2] = {*p, '\0'};
    bool at_error = p == d->lines->error_position;
    if (*p == '~' && p + 1 < l->cursor) {
      if (const char* x = expansion(p[1])) {
        emit(x);
        if (at_error || p + 1 == d->lines->error_position) emit("<Err>");
        ++p;
        continue;
      }
    }
    emit(one);
    if (at_error) emit("<Err>");
  }
  out[n] = '\0';
  return 1;
}

void end_of_unit(pxl_stream* s, int32_t eom) {
  DebugState* d = st(s);
  // A unit without input is not reported, and output already recorded stays in the pair for a
  // later one.
  if (!d || !tracing(d) || line_empty(&d->lines->input)) return;
  // In PXL_TRACE_RAW no callback runs; the input is available through render_input until the pair
  // is cleared below.
  if (mode_of(d) != PXL_TRACE_RAW) {
    d->lines->end_of_message = static_cast<uint16_t>(eom ? 1 : 0);
    *d->lines->input.cursor = '\0';
    *d->lines->output.cursor = '\0';
    d->raw(s, d->lines, d->raw_user);
  }
  clear_pair(d->lines);
}

void set_mode(pxl_stream* s, int32_t mode) {
  DebugState* d = st(s);
  if (!d || mode < 0 || mode > 2) return;
  int32_t old = mode_of(d);
  if (mode == old) return;
  if (mode == PXL_TRACE_ON) {
    // Coming from PXL_TRACE_RAW the lines were being recorded already and are kept; only the
    // display table starts afresh.
    if (old != PXL_TRACE_RAW) std::atomic_ref<int32_t>(d->clear_lines).store(1);
    std::atomic_ref<int32_t>(d->clear_display).store(1);
  } else if (mode == PXL_TRACE_RAW && old == PXL_TRACE_OFF) {
    std::atomic_ref<int32_t>(d->clear_lines).store(1);
  }
  // The mode is stored last, so a tracing thread that sees the new mode also finds the clear
  // requests and does not add to old text.
  std::atomic_ref<int32_t>(d->mode).store(mode);
}

void close_op(pxl_stream* s) { dbg_close_state(s); }

pxl_fn get_function(pxl_stream* s, const char* name, intptr_t* user) {
  DebugState* d = st(s);
  if (!d || !name) return nullptr;
  if (std::strcmp(name, "RawSCPIData") == 0) {
    if (user) *user = d->raw_user;
    // The built-in handlers read as null, so a caller can tell that nothing was registered; *user
    // is filled in all the same.
    return d->raw == raw_default || d->raw == format_unit ? nullptr
                                                          : reinterpret_cast<pxl_fn>(d->raw);
  }
  if (std::strcmp(name, "FormattedSCPIData") == 0) {
    if (user) *user = d->formatted_user;
    return d->formatted == formatted_default ? nullptr : reinterpret_cast<pxl_fn>(d->formatted);
  }
  return nullptr;
}

void* get_component(pxl_stream* s, const char* name) {
  DebugState* d = st(s);
  if (!d || !name || std::strcmp(name, "hapreporter") != 0) return nullptr;
  return d->hapreporter;
}

pxl_status register_function(pxl_stream* s, const char* name, pxl_fn fn, intptr_t user) {
  DebugState* d = st(s);
  if (!d || !name) return PXL_ERR_DEBUG_NAME;
  if (std::strcmp(name, "RawSCPIData") == 0) {
    // Null puts the built-in handler back. While another raw callback is registered format_unit
    // does not run, and the formatted callback receives nothing.
    d->raw = fn ? reinterpret_cast<pxl_raw_trace_fn>(fn) : (d->display ? format_unit : raw_default);
    d->raw_user = user;
    return 0;
  }
  if (std::strcmp(name, "FormattedSCPIData") == 0) {
    d->formatted = fn ? reinterpret_cast<pxl_formatted_trace_fn>(fn) : formatted_default;
    d->formatted_user = user;
    return 0;
  }
  return PXL_ERR_DEBUG_NAME;
}

pxl_status register_component(pxl_stream* s, const char* name, void* object) {
  DebugState* d = st(s);
  if (!d || !name || std::strcmp(name, "hapreporter") != 0) return PXL_ERR_DEBUG_NAME;
  // Borrowed, not owned: the object has to outlive its use here. Null removes it.
  d->hapreporter = static_cast<sPxlReporter*>(object);
  return 0;
}

}  // namespace

// With wrapping 1 the result is a new stream in front of the given one, which is left unchanged;
// with another value the given stream is changed in place and returned. On null the given stream
// has not been touched.
pxl_stream* pxl_create_debug_reporter(pxl_memmgr* m, pxl_stream* stream, int32_t wrapping,
                                      int32_t line_size, int32_t line_count) {
  if (!m || !stream || !stream->ops) return nullptr;
  // Fields not set below, such as display and own_stream, are later tested for null, so this
  // relies on pxl_alloc giving zeroed memory.
  auto* d = static_cast<DebugState*>(pxl_alloc(m, sizeof(DebugState)));
  if (!d) return nullptr;
  d->memmgr = m;
  d->traced = stream;
  d->traced_ops = stream->ops;
  d->traced_driver = stream->driver;
  d->block_count = -1;
  d->mode = PXL_TRACE_ON;
  d->raw = raw_default;
  d->formatted = formatted_default;
  d->wrapping = wrapping;
  d->note_error = note_error;
  d->render_input = render_input;
  d->end_of_unit = end_of_unit;
  d->set_mode = set_mode;
  d->close = close_op;
  d->get_function = get_function;
  d->get_component = get_component;
  d->register_function = register_function;
  d->register_component = register_component;

  bool ok = true;
  d->lines = static_cast<sPxlLinePair*>(pxl_alloc(m, sizeof(sPxlLinePair)));
  ok = d->lines != nullptr;
  if (ok) clear_pair(d->lines);
  // The display table is optional. A line_size of 1 would hold only a terminator; without a table
  // raw_default stays as the raw callback.
  if (ok && line_size > 1 && line_count > 0) {
    d->display = static_cast<sPxlDisplayTable*>(pxl_alloc(m, sizeof(sPxlDisplayTable)));
    ok = d->display != nullptr;
    if (ok) {
      d->display->lines = static_cast<char**>(m->allocate_zeroed(m, line_count, sizeof(char*)));
      d->display->count = line_count;
      d->display->size = line_size;
      ok = d->display->lines != nullptr;
      for (int i = 0; ok && i < line_count; ++i) {
        d->display->lines[i] = static_cast<char*>(pxl_alloc(m, line_size));
        ok = d->display->lines[i] != nullptr;
      }
      if (ok) {
        table_clear(d->display);
        d->raw = format_unit;
      }
    }
  }
  if (ok) {
    d->private_ops = static_cast<pxl_stream_ops*>(pxl_alloc(m, sizeof(pxl_stream_ops)));
    ok = d->private_ops != nullptr;
  }
  pxl_stream* result = nullptr;
  if (ok && wrapping == 1) {
    d->own_stream = static_cast<pxl_stream*>(pxl_alloc(m, sizeof(pxl_stream)));
    ok = d->own_stream != nullptr;
    result = d->own_stream;
  } else if (ok) {
    result = stream;
  }
  if (!ok) {
    free_state(d);  // the display lines not made are null
    return nullptr;
  }
  pxl_stream_ops& ops = *d->private_ops;
  ops = pxl_stream_ops{};
  ops.close = dbg_close;
  ops.getChar = dbg_get_char;
  ops.ungetChar = dbg_unget_char;
  ops.getBlock = dbg_get_block;
  ops.putChar = dbg_put_char;
  ops.putBlock = dbg_put_block;
  ops.putBlockUnbuff = dbg_put_block_unbuff;
  ops.putCall = dbg_put_call;
  ops.putWait = dbg_put_wait;
  ops.control = dbg_control;
  ops.status = dbg_status;
  ops.spollSet = dbg_spoll_set;
  ops.spollClear = dbg_spoll_clear;
  ops.spollRead = dbg_spoll_read;
  ops.spollEnSet = dbg_spoll_en_set;
  ops.spollEnRead = dbg_spoll_en_read;
  // getChar is held both in the table and in the stream itself, so both are replaced, and both are
  // restored when a stream changed in place is closed.
  result->getChar = dbg_get_char;
  result->ops = d->private_ops;
  // The word carries the address of the sPxlDebugState base; st() casts from that base down to
  // DebugState.
  result->driver = reinterpret_cast<uintptr_t>(static_cast<sPxlDebugState*>(d));
  return result;
}
