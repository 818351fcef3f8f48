// The command parser: program messages from the input stream, split into units, matched
// against the command tree, converted, executed and answered.
#include <algorithm>
#include <cstring>

#include "remote/lang/pxl_debug.h"
#include "remote/lang/pxl_output.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_reporter.h"
#include "remote/lang/pxl_semeval.h"
#include "remote/lang/pxl_stream.h"

namespace {

// Smallest slot build_command reserves for a parameter. pxl_next_param casts every slot it uses to
// sPxlParam*, so a descriptor with a smaller storage_size must still get room for a whole
// sPxlParam.
constexpr size_t kParamStorageMin = sizeof(sPxlParam);
// Lower bound DispatchParsedUnit applies to each output area. It is the maximum over the listed
// reply types, so a handler that fills one of them fits even when the response descriptor states a
// smaller size.
constexpr size_t kOutputAreaMin =
    std::max({static_cast<size_t>(kPxlOutputAreaMin), sizeof(sPxlParam), sizeof(sPxlAppBlockReply),
              sizeof(sStreamedBlockReply), sizeof(sPxlHelpReply)});

bool is_mnemonic(int16_t k) {
  return k == PXL_TOK_MNEMONIC || k == PXL_TOK_MNEMONIC_QUERY || k == PXL_TOK_MNEMONIC_COLON;
}
// Tests a range, so it depends on the numeric order of the token codes: a code added between
// PXL_TOK_NONDECIMAL and PXL_TOK_MNEMONIC is accepted as the start of a parameter and then also
// needs a case in data_kind.
bool is_param_token(int16_t k) { return k >= PXL_TOK_NONDECIMAL && k <= PXL_TOK_MNEMONIC; }
bool ends_unit(int16_t k) { return k == PXL_TOK_SEMICOLON || k == PXL_TOK_TERMINATOR; }

const sKeywordTable* translate(const sCmdLanguage* lang, const sKeywordTable* t) {
  if (!t || !lang || !lang->translation) return t;
  // Preset to the table itself, so a hook that leaves the result unwritten yields the untranslated
  // table.
  const void* out = t;
  lang->translation->translate(lang->translation, t, t->number, &out);
  return static_cast<const sKeywordTable*>(out);
}

// Header values and path levels collected while a header is matched; committed to the header
// context only for levels entered with ":".
struct Walk {
  int16_t values[kPxlMaxHeaderValues];
  int count = 0;
  sHeaderPathEntry path[kPxlMaxPathLevels];
  int depth = 0;
  bool overflow = false;

  // `always` is for suffixes typed by the sender. A suffix of 65535 becomes -1 as int16_t, the
  // same bits as the "adds nothing" word, and would be dropped without it.
  void value(int16_t w, bool always = false) {
    if (w == -1 && !always) return;  // a node word of -1 adds nothing
    if (count >= kPxlMaxHeaderValues) {
      // Recording goes on quietly after an overflow. match and pxl_build_record test the flag once
      // their levels are in and refuse the header, so a truncated list never reaches a command.
      overflow = true;
      return;
    }
    values[count++] = w;
  }
  void level(const sCmdNode* node, const char* keyword) {
    if (depth >= kPxlMaxPathLevels) {
      overflow = true;
      return;
    }
    path[depth++] = {node, keyword};
  }
};

// The working state of one parse step: the context it was given and what it builds.
struct Unit {
  pxl_stream* in;
  sHeaderContext* ctx;
  sPxlOpInfo* op;
  sPxlArena* arena;
  const sKeywordTable* main_root;
  const sKeywordTable* common_root;
  // Starts as the main tree; pxl_parse_unit switches it, together with `hooks`, to the common
  // record after a "*". The two must change together, because convert checks a hook index against
  // lang->hook_count before indexing hooks.
  const sCmdLanguage* lang;  // record of the tree being matched
  void* const* hooks;        // its hook array: the collector table
  sPxlReporter* classifier;
  pxl_stream* debug;
  Walk walk;
  // parameters
  const sParamDesc* const* descs = nullptr;
  uint16_t desc_count = 0;
  uint16_t cursor = 0;
  void** storage = nullptr;
  sPxlCollector* collector = nullptr;  // the collector gathering the current parameter
  void* collector_storage = nullptr;
  bool converted = false;  // the token in hand went through its conversion

  Unit(const sPxlUnitContext& c, pxl_stream* debug_reporter)
      : in(c.in),
        ctx(c.header_path),
        op(c.unit),
        arena(c.arena),
        main_root(c.tree_root),
        common_root(c.common_root),
        lang(c.unit->main_language),
        hooks(c.unit->language ? c.unit->language->main_hooks : nullptr),
        classifier(c.unit->scpiHapreporter),
        debug(debug_reporter) {}
};

int16_t scan(Unit& u, sToken* t) { return pxl_scan(u.in, t, u.arena); }

// ---- header matching ------------------------------------------------------------------------

const sKeywordEntry* pxl_find_header(Unit& u, const sKeywordTable* table, const char* m, int len) {
  // Callers try several spellings in turn. Restoring the walk after a failed search keeps defaults
  // passed in one attempt from being counted again in the next, and also takes back an overflow
  // met on the way.
  Walk saved = u.walk;
  const sKeywordTable* t = table;
  // The guard bounds the descent, so a chain of defaults that leads back to itself ends as "not
  // found" instead of looping.
  for (int guard = 0; t && guard < 32; ++guard) {
    if (const sKeywordEntry* e = pxl_find_keyword(t, m, len)) return e;
    if (t->default_index < 0 || t->default_index >= t->count) break;
    const sKeywordEntry& d = t->entries[t->default_index];
    u.walk.value(d.node->word);
    u.walk.level(d.node, d.keyword);
    t = translate(u.lang, d.node->children);
  }
  u.walk = saved;
  return nullptr;
}

// Matches a keyword that takes a numeric suffix, stored in the tables with a trailing "*". "CHAN2"
// splits at digits_at 4 and is looked up as "CHAN*" with value 2; "CHAN" without digits is looked
// up the same way with the implied value 1.
const sKeywordEntry* pxl_find_suffixed(Unit& u, const sKeywordTable* table, const char* m,
                                       int len) {
  int digits_at = len;
  while (digits_at > 0 && m[digits_at - 1] >= '0' && m[digits_at - 1] <= '9') --digits_at;
  uint32_t value = 1;
  if (digits_at < len) {
    value = 0;
    for (int i = digits_at; i < len; ++i) {
      value = value * 10 + static_cast<uint32_t>(m[i] - '0');
      // Checked after each digit, so the product cannot wrap: the largest intermediate is 65535 *
      // 10 + 9 = 655359. A suffix such as 65536 makes the whole header undefined.
      if (value > 65535) return nullptr;
    }
  }
  // Room for the longest mnemonic plus the "*" and the terminating zero; the mnemonic passed in
  // must not be longer than kPxlMnemonicMax.
  char star[kPxlMnemonicMax + 2];
  std::memcpy(star, m, digits_at);
  star[digits_at] = '*';
  star[digits_at + 1] = '\0';
  if (const sKeywordEntry* e = pxl_find_header(u, table, star, digits_at + 1)) {
    // Added after the search, which has already recorded the words of the defaults it passed, so
    // the values stay in header order.
    u.walk.value(static_cast<int16_t>(value), true);
    return e;
  }
  // An explicit suffix of 1 is also accepted on a keyword without "*": "CHAN1" matches the entry
  // "CHAN". The suffix is then not recorded as a value; the node's own word is, as for the plain
  // spelling.
  if (value == 1 && digits_at < len) {
    if (const sKeywordEntry* e = pxl_find_header(u, table, m, digits_at)) {
      u.walk.value(e->node->word);
      return e;
    }
  }
  return nullptr;
}

// Finds a mnemonic at a level and records it: its value and its path entry.
pxl_status match(Unit& u, const sKeywordTable* table, const sToken& t, const sCmdNode** node) {
  // The spelling as typed goes first, so a keyword that itself ends in digits wins over a suffixed
  // entry with the same stem.
  const sKeywordEntry* e = pxl_find_header(u, table, t.mnemonic, t.length);
  if (e)
    u.walk.value(e->node->word);
  else
    e = pxl_find_suffixed(u, table, t.mnemonic, t.length);
  if (!e) return PXL_ERR_UNDEFINED_HEADER;
  u.walk.level(e->node, e->keyword);
  if (u.walk.overflow) return PXL_ERR_BAD_CALL;  // deeper than the tables can hold
  *node = e->node;
  return 0;
}

// Goes back to the root level. The old values stay in the array, but a count of 0 makes them
// meaningless.
void pxl_reset_context(sHeaderContext* ctx, const sKeywordTable* root) {
  ctx->table = root;
  ctx->count = 0;
  ctx->path_depth = 0;
}

// Handles one header level followed by ":". The context is written only after both the match and
// the child table are found, so a failed level leaves the context at the last one entered.
pxl_status pxl_enter_level(Unit& u, const sToken& t) {
  const sCmdNode* node;
  if (pxl_status s = match(u, u.ctx->table, t, &node)) return s;
  const sKeywordTable* children = translate(u.lang, node->children);
  if (!children) return PXL_ERR_NO_FORM;
  u.ctx->table = children;
  u.ctx->count = static_cast<uint16_t>(u.walk.count);
  std::memcpy(u.ctx->values, u.walk.values, sizeof u.ctx->values);
  u.ctx->path_depth = static_cast<int16_t>(u.walk.depth);
  return 0;
}

bool has_form(const sCmdNode* n, bool query) {
  return n->syntax && (query ? n->syntax->query_present : n->syntax->command_present);
}

// Lays out the command record and its arrays in the arena and attaches them to the unit. The
// positions start as omitted with null pointers; conversion or omit fills them later. Nothing is
// freed on failure, since the message loop releases the arena at the start of its next cycle.
pxl_status build_command(Unit& u, const sCmdNode* node, bool query, const int16_t* values,
                         int count) {
  const sParamDesc* const* descs =
      query ? node->syntax->query_params : node->syntax->command_params;
  uint16_t n = 0;
  while (descs && descs[n]) ++n;
  auto* cmd = static_cast<sPxlCommand*>(pxl_arena_alloc(u.arena, sizeof(sPxlCommand)));
  // The extra element keeps the request above zero bytes for a form without parameters, since a
  // null result is taken as a failure below.
  auto* params = static_cast<sPxlParam**>(pxl_arena_alloc(u.arena, sizeof(void*) * (n + 1)));
  auto* storage = static_cast<void**>(pxl_arena_alloc(u.arena, sizeof(void*) * (n + 1)));
  auto* vals = static_cast<int16_t*>(pxl_arena_alloc(u.arena, sizeof(int16_t) * (count + 1)));
  auto* kinds = static_cast<int16_t*>(pxl_arena_alloc(u.arena, sizeof(int16_t) * (n + 1)));
  if (!cmd || !params || !storage || !vals || !kinds) return PXL_ERR_BAD_CALL;
  for (uint16_t i = 0; i < n; ++i) {
    size_t size = std::max<size_t>(descs[i]->storage_size, kParamStorageMin);
    storage[i] = pxl_arena_alloc(u.arena, size);
    if (!storage[i]) return PXL_ERR_BAD_CALL;
    std::memset(storage[i], 0, size);
    params[i] = nullptr;
    kinds[i] = PXL_DATA_OMITTED;
  }
  // Common and trigger commands pass a null `values` with count 0, and memcpy must not be given a
  // null pointer even for zero bytes.
  if (count) std::memcpy(vals, values, sizeof(int16_t) * count);
  *cmd = sPxlCommand{};
  cmd->fcode = node->fcode_cell ? *node->fcode_cell : nullptr;
  cmd->query = query ? 1 : 0;
  cmd->headerValues = vals;
  cmd->paramCount = n;
  cmd->headerCount = static_cast<uint16_t>(count);
  cmd->params = params;
  cmd->opInfo = u.op;
  cmd->kinds = kinds;
  // Set only once the record is complete. PxlParseEnd_of_unit takes a null command to mean that
  // the unit had no header.
  u.op->command = cmd;
  u.op->node = node;
  u.op->query = query ? 1 : 0;
  u.op->param_cursor = 0;
  u.descs = descs;
  u.desc_count = n;
  u.cursor = 0;
  u.storage = storage;
  return 0;
}

// Resolves the last mnemonic of a header. It is matched at the context's level but not committed
// there, so after ":A:B 1" a following "C 2" is looked up beside B, not below it.
pxl_status pxl_build_record(Unit& u, const sToken& t, bool query) {
  const sCmdNode* node;
  if (pxl_status s = match(u, u.ctx->table, t, &node)) return s;
  // A node may only group others, or have just one of the two forms. The first default descendant
  // with the wanted form then stands in for it, and command and query may thus resolve to
  // different nodes of the same header.
  if (!has_form(node, query)) {
    // Walk down through default children to a node that has the form.
    const sCmdNode* found = nullptr;
    const sKeywordTable* table = translate(u.lang, node->children);
    for (int guard = 0; table && guard < 32; ++guard) {
      if (table->default_index < 0 || table->default_index >= table->count) break;
      const sKeywordEntry& d = table->entries[table->default_index];
      u.walk.value(d.node->word);
      u.walk.level(d.node, d.keyword);
      if (has_form(d.node, query)) {
        found = d.node;
        break;
      }
      table = translate(u.lang, d.node->children);
    }
    if (!found) return PXL_ERR_NO_FORM;
    if (u.walk.overflow) return PXL_ERR_BAD_CALL;
    node = found;
  }
  // The whole array is copied because the next unit reloads its leading levels from here. With no
  // defaults involved, ":A:B:C 1;D 2" leaves a context depth of 2 and a unit depth of 3; D then
  // starts from A and B and takes the third entry.
  std::memcpy(u.op->path, u.walk.path, sizeof u.op->path);
  u.op->path_depth = static_cast<int16_t>(u.walk.depth);
  return build_command(u, node, query, u.walk.values, u.walk.count);
}

// Common headers are looked up exactly, with no suffixes or defaults. Neither the header context
// nor the path is touched, so a header after a "*" command still continues from the level set
// before it.
pxl_status pxl_build_common(Unit& u, const sToken& t, bool query) {
  if (!u.common_root) return PXL_ERR_UNDEFINED_HEADER;
  const sKeywordEntry* e = pxl_find_keyword(u.common_root, t.mnemonic, t.length);
  if (!e) return PXL_ERR_UNDEFINED_HEADER;
  if (!has_form(e->node, query)) return PXL_ERR_NO_FORM;
  return build_command(u, e->node, query, nullptr, 0);
}

// ---- parameters -----------------------------------------------------------------------------

pxl_status kind_error(int16_t kind) {
  switch (kind) {
    case PXL_DATA_DECIMAL:
    case PXL_DATA_NONDECIMAL:
      return PXL_ERR_NUMERIC_NOT_ALLOWED;
    case PXL_DATA_CHARACTER:
      return PXL_ERR_CHARACTER_NOT_ALLOWED;
    case PXL_DATA_STRING:
      return PXL_ERR_STRING_NOT_ALLOWED;
    case PXL_DATA_BLOCK:
      return PXL_ERR_BLOCK_NOT_ALLOWED;
    default:
      return PXL_ERR_EXPRESSION_NOT_ALLOWED;
  }
}

// The shared default parameter stands in for the missing value, hence the cast. Since omitted
// positions in different commands point to this one object, a handler must treat it as read-only.
void omit(Unit& u, uint16_t i) {
  u.op->command->kinds[i] = PXL_DATA_OMITTED;
  u.op->command->params[i] = const_cast<sPxlParam*>(&kPxlDefaultParam);
}

bool routes_to_collector(const sParamDesc* d, int16_t kind) {
  return d->hook_flags && d->hook_flags[kind];
}

// The current descriptor takes the kind: while a collector gathers, it must be the collector's
// own; otherwise optional descriptors that do not take it are left out.
pxl_status pxl_next_param(Unit& u, int16_t kind) {
  if (u.collector) {
    const sParamDesc* d = u.descs[u.cursor];
    return d->conversions && d->conversions[kind] ? 0 : kind_error(kind);
  }
  while (u.cursor < u.desc_count) {
    const sParamDesc* d = u.descs[u.cursor];
    if (d->conversions && d->conversions[kind]) {
      u.op->command->kinds[u.cursor] = kind;
      u.op->command->params[u.cursor] = static_cast<sPxlParam*>(u.storage[u.cursor]);
      return 0;
    }
    if (!d->optional) return kind_error(kind);
    omit(u, u.cursor++);
  }
  return PXL_ERR_PARAMETER_NOT_ALLOWED;
}

// Converts the value in hand into the current parameter, or into a temporary handed to the
// parameter's collector. `close` is cleared when the collector asks for more values.
pxl_status convert(Unit& u, const sToken& t, int16_t kind, uint8_t* close) {
  sPxlOpInfo* op = u.op;
  *close = 1;
  if (pxl_status s = pxl_next_param(u, kind)) return s;
  const sParamDesc* d = u.descs[u.cursor];
  void* storage = u.storage[u.cursor];
  op->param_cursor = u.cursor;
  if (!routes_to_collector(d, kind)) {
    // The slot belongs to the open collector until its end call, so a value that would be
    // converted straight into it is refused.
    if (u.collector) return PXL_ERR_COLLECTOR_BUSY;
    // Set before the call: once a conversion has been started on a block, unit_error must not
    // discard the block's data a second time, even if the conversion fails.
    u.converted = true;  // a block's data is the conversion's to read (or read past)
    return d->conversions[kind](&t, op, storage, d);
  }
  // Lives only for this call. A collector must take what it needs from it inside add.
  sPxlParam value{};
  u.converted = true;
  if (pxl_status s = d->conversions[kind](&t, op, &value, d)) return s;
  if (!u.collector) {
    auto* collector = static_cast<sPxlCollector*>(
        u.hooks && d->hook_index >= 0 && d->hook_index < u.lang->hook_count
            ? u.hooks[d->hook_index]
            : nullptr);
    if (!collector) return PXL_ERR_NO_COLLECTOR;
    // Remembered before begin runs, so that a failing begin, like a failing add, leads to the
    // collector's abort in unit_error.
    u.collector = collector;
    u.collector_storage = storage;
    if (pxl_status s = collector->begin(collector, op, d, storage)) return s;
  }
  return u.collector->add(u.collector, op, d, storage, close, &value);
}

// The current parameter has all its values: move on, and end its collector.
pxl_status close_param(Unit& u) {
  const uint16_t closing = u.cursor++;
  if (!u.collector) return 0;
  sPxlCollector* collector = u.collector;
  // Cleared before end is called, so a failing end is not followed by an abort of the same
  // collector.
  u.collector = nullptr;
  return collector->end(collector, u.op, u.descs[closing], u.storage[closing]);
}

pxl_status pxl_finish_params(Unit& u) {
  // Handles the positions that got no value. Optional ones become omitted; the first mandatory one
  // fails the unit, so a command is executed only with all its mandatory parameters present.
  for (; u.cursor < u.desc_count; ++u.cursor) {
    if (!u.descs[u.cursor]->optional) return PXL_ERR_MISSING_PARAMETER;
    omit(u, u.cursor);
  }
  return 0;
}

int16_t data_kind(int16_t token) {
  switch (token) {
    case PXL_TOK_NONDECIMAL:
      return PXL_DATA_NONDECIMAL;
    case PXL_TOK_DECIMAL:
      return PXL_DATA_DECIMAL;
    case PXL_TOK_STRING:
      return PXL_DATA_STRING;
    case PXL_TOK_LPAREN:
      return PXL_DATA_EXPRESSION;
    case PXL_TOK_BLOCK:
      return PXL_DATA_BLOCK;
    case PXL_TOK_MNEMONIC:
      return PXL_DATA_CHARACTER;
    default:
      return -1;
  }
}

// Discards the data of a block header met while skipping, so that its bytes are not read as
// separators.
void skip_block_data(Unit& u, const sToken& t) {
  uint8_t scratch[256];
  if (!t.indefinite) {
    uint32_t left = t.block_length;
    while (left > 0) {
      int32_t n = u.in->ops->getBlock(u.in, scratch, left > sizeof scratch ? sizeof scratch : left);
      // Without progress the remaining length would never reach zero, so the loop gives up here.
      if (n <= 0) break;
      left -= static_cast<uint32_t>(n);
    }
    return;
  }
  for (;;) {
    pxl_code c = u.in->getChar(u.in);
    if (c > 255) {
      u.in->ops->ungetChar(u.in);
      return;
    }
  }
}

// Stream conditions that no amount of skipping gets past. unit_error returns them in place of the
// error it was handling.
bool is_condition(pxl_status s) {
  return s == PXL_CTL_DEVICE_CLEAR || s == PXL_CTL_STREAM_CLOSED ||
         s == PXL_ERR_QUERY_UNTERMINATED || s == PXL_ERR_QUERY_INTERRUPTED;
}

// The unit failed with `err`; `tok` is the token in hand (or a scanner status). The flag is
// changed only where the rest of the unit is skipped.
pxl_status unit_error(Unit& u, pxl_status err, int16_t tok, sToken* t, uint8_t* eom) {
  // A negative token is the scanner's own status and the real cause. Callers pass a syntax or
  // separator error without checking for this first.
  if (tok < 0) err = tok;
  if (u.collector) {
    u.collector->abort(u.collector, u.op, u.collector_storage, err);
    u.collector = nullptr;
  }
  if ((u.classifier && u.classifier->is_control_code(u.classifier, err)) ||
      err == PXL_ERR_QUERY_UNTERMINATED || err == PXL_ERR_QUERY_INTERRUPTED)
    return err;
  if (u.debug)
    if (sPxlDebugState* d = pxl_debug_state(u.debug)) d->note_error(u.debug, err);
  if (u.classifier && u.classifier->is_command_error(u.classifier, err)) {
    // The driver discards the rest of the message: a terminator or GET in hand goes back, so
    // that the discard ends there. A block in hand goes whole, so that a newline among its data
    // does not end the message early.
    if (tok == PXL_TOK_TERMINATOR || tok == PXL_TOK_GET) u.in->ops->ungetChar(u.in);
    if (tok == PXL_TOK_BLOCK && !u.converted) skip_block_data(u, *t);
    return err;
  }
  uint8_t* mark = pxl_arena_mark(u.arena);
  for (;;) {
    if (tok == PXL_TOK_SEMICOLON) {
      *eom = 0;
      return err;
    }
    // The terminator ends the message here: the driver ends it on the flag, so it is not read
    // a second time.
    if (tok == PXL_TOK_TERMINATOR) {
      *eom = 1;
      return err;
    }
    if (tok == PXL_TOK_GET) {
      u.in->ops->ungetChar(u.in);
      *eom = 1;
      return err;
    }
    if (tok < 0 && is_condition(tok)) return tok;
    if (tok == PXL_TOK_BLOCK && !u.converted) skip_block_data(u, *t);
    // The flag described only the token that failed. Left set, it would keep the data of a later
    // block from being skipped, and a ";" among its bytes would end the unit early.
    u.converted = false;
    pxl_arena_release(u.arena, mark);  // tokens skipped need no space
    tok = scan(u, t);
  }
}

// The end check and the finish of a unit.
pxl_status PxlParseEnd_of_unit(Unit& u, int16_t tok, sToken* t, uint8_t* eom) {
  if (!ends_unit(tok)) return unit_error(u, PXL_ERR_INVALID_SEPARATOR, tok, t, eom);
  *eom = tok == PXL_TOK_TERMINATOR;
  if (!u.op->command) return PXL_CTL_EMPTY_UNIT;
  // A collector still open after a trailing comma has all its values.
  if (pxl_status s = u.collector ? close_param(u) : 0) return unit_error(u, s, tok, t, eom);
  if (pxl_status s = pxl_finish_params(u)) return unit_error(u, s, tok, t, eom);
  return 0;
}

// Reads the next token, passing over one run of white space.
int16_t scan_past_white(Unit& u, sToken* t) {
  int16_t tok = scan(u, t);
  return tok == PXL_TOK_WHITE ? scan(u, t) : tok;
}

// White space must separate the header from its first value; without it only the end of the unit
// may follow. Each round of the loop begins with the token of a value in hand.
pxl_status parse_params(Unit& u, sToken* t, uint8_t* eom) {
  int16_t tok = scan(u, t);
  if (tok != PXL_TOK_WHITE) return PxlParseEnd_of_unit(u, tok, t, eom);
  tok = scan(u, t);
  if (ends_unit(tok)) return PxlParseEnd_of_unit(u, tok, t, eom);
  if (!is_param_token(tok)) return unit_error(u, PXL_ERR_SYNTAX, tok, t, eom);
  for (;;) {
    if (tok == PXL_TOK_DOLLAR) return unit_error(u, PXL_ERR_DOLLAR, tok, t, eom);
    u.converted = false;
    uint8_t close = 1;
    if (pxl_status s = convert(u, *t, data_kind(tok), &close))
      return unit_error(u, s, tok, t, eom);
    u.converted = false;
    tok = scan_past_white(u, t);
    // A parameter ends when no comma follows, even if its collector wanted more, or when the value
    // was the last one asked for. For "1,2,3" with a collector that clears `close` each time, the
    // cursor stays put through three add calls and end is called once.
    if (tok != PXL_TOK_COMMA || close)
      if (pxl_status s = close_param(u)) return unit_error(u, s, tok, t, eom);
    if (tok != PXL_TOK_COMMA) return PxlParseEnd_of_unit(u, tok, t, eom);
    tok = scan_past_white(u, t);
    // A comma followed by the end of the unit is not an error in itself; positions left open are
    // then omitted or reported by pxl_finish_params.
    if (!is_param_token(tok)) return PxlParseEnd_of_unit(u, tok, t, eom);
  }
}

void* const* collector_table(const sPxlOpInfo* op, bool common) {
  if (!op->language) return nullptr;
  return common ? op->language->common_hooks : op->language->main_hooks;
}

}  // namespace

void pxl_init_unit_context(sPxlUnitContext* c, pxl_stream* in, uint8_t converter_flag,
                           sHeaderContext* header_path, sPxlOpInfo* unit, sPxlArena* arena,
                           int32_t block_arg, const sKeywordTable* tree_root,
                           const sKeywordTable* common_root) {
  *c = sPxlUnitContext{in,    converter_flag, header_path, unit,
                       arena, tree_root,      common_root, block_arg};
}

// The header is resolved first, by one of two routes: "*" leads to the common tree, all others
// walk the main tree from the root or from the saved level. Both routes then share parse_params.
pxl_status pxl_parse_unit(sPxlUnitContext* context, uint8_t* eom, pxl_stream* debug,
                          void* const** collectors) {
  Unit u(*context, debug);
  sToken t;
  u.op->command = nullptr;
  u.op->outputs = nullptr;
  int16_t tok = scan(u, &t);
  if (tok == PXL_TOK_WHITE) {
    tok = scan(u, &t);
    // A GET counts as a trigger only when it is the very first token of a unit; after white space
    // it is an error.
    if (tok == PXL_TOK_GET) return unit_error(u, PXL_ERR_GET_NOT_ALLOWED, tok, &t, eom);
  }
  if (tok == PXL_TOK_GET) return PXL_CTL_GET;
  // The walk starts from what earlier units of this message collected, so that a relative header
  // gets the same values and path as if it were written in full.
  u.walk = Walk{};
  u.walk.count = u.ctx->count;
  std::memcpy(u.walk.values, u.ctx->values, sizeof u.walk.values);
  u.walk.depth = u.ctx->path_depth;
  std::memcpy(u.walk.path, u.op->path, sizeof u.walk.path);

  if (tok == PXL_TOK_STAR) {
    tok = scan(u, &t);
    if (tok != PXL_TOK_MNEMONIC && tok != PXL_TOK_MNEMONIC_QUERY)
      return unit_error(u, PXL_ERR_SYNTAX, tok, &t, eom);
    u.lang = u.op->language ? u.op->language->common : nullptr;
    u.hooks = collector_table(u.op, true);
    if (pxl_status s = pxl_build_common(u, t, tok == PXL_TOK_MNEMONIC_QUERY))
      return unit_error(u, s, tok, &t, eom);
    if (collectors) *collectors = u.hooks;
    return parse_params(u, &t, eom);
  }
  if (tok == PXL_TOK_COLON) {
    pxl_reset_context(u.ctx, u.main_root);
    // The walk was loaded before the colon was known, so it must be cleared along with the
    // context.
    u.walk.count = 0;
    u.walk.depth = 0;
    tok = scan(u, &t);
    if (!is_mnemonic(tok)) return unit_error(u, PXL_ERR_SYNTAX, tok, &t, eom);
  } else if (!is_mnemonic(tok)) {
    return PxlParseEnd_of_unit(u, tok, &t, eom);
  }
  while (tok == PXL_TOK_MNEMONIC_COLON) {
    if (pxl_status s = pxl_enter_level(u, t)) return unit_error(u, s, tok, &t, eom);
    tok = scan(u, &t);
  }
  if (tok != PXL_TOK_MNEMONIC && tok != PXL_TOK_MNEMONIC_QUERY)
    return unit_error(u, PXL_ERR_SYNTAX, tok, &t, eom);
  if (pxl_status s = pxl_build_record(u, t, tok == PXL_TOK_MNEMONIC_QUERY))
    return unit_error(u, s, tok, &t, eom);
  if (collectors) *collectors = u.hooks;
  return parse_params(u, &t, eom);
}

namespace {

// ---- message loop ---------------------------------------------------------------------------

const sCmdNode* pxl_find_trigger(const sKeywordTable* common_root) {
  if (!common_root) return nullptr;
  // A group execute trigger runs the trigger command: "_TRG" when the tree has it, else the
  // common command *TRG, as IEEE 488.2 binds them.
  if (const sKeywordEntry* e = pxl_find_keyword(common_root, "_TRG", 4)) return e->node;
  if (const sKeywordEntry* e = pxl_find_keyword(common_root, "TRG", 3)) return e->node;
  return nullptr;
}

// State of one message loop. `unit` holds pointers to `ctx`, `op` and `arena` of the same object,
// so a Run must not be copied or moved once it is set up.
struct Run {
  sPxlParser* parser;
  sPxlOpInfo op;
  sPxlArena arena;
  uint8_t* start_mark;
  sHeaderContext ctx;
  sPxlUnitContext unit;
  const sCmdNode* trigger;
  bool new_message = true;
  bool skip = false;
  bool end_requested = false;  // a handler answered -96: the rest of the message is not run
  pxl_status status = 0;
  enum { kNone, kResponse, kIndefinite } response = kNone;
  bool eom_processed = false;  // the evaluator has run the message's end processing
};

void report_status(Run& r) {
  sPxlReporterBase* rep = r.parser->hapreporter;
  pxl_status s = r.status;
  // Cleared before reporting, which makes room for the next status: keep_status stores one only
  // while this is 0.
  r.status = 0;
  pxl_stream* debug = r.parser->scpiDebug;
  if (sPxlDebugState* d = pxl_debug_state(debug)) {
    char text[254];
    if (d->render_input(debug, text, sizeof text) == 1) {
      for (char* p = text; *p; ++p)
        if (*p == '\n') *p = ' ';
      // The input text is passed as an argument, not as the format, because it may contain "%".
      rep->reportf(rep, s, "%s", text);
      return;
    }
  }
  // Handlers return instrument message numbers as positive statuses: they are queued too.
  rep->report(rep, s);
}

bool is_command_error(Run& r, pxl_status s) {
  sPxlReporter* c = r.parser->scpiHapreporter;
  return c && c->is_command_error(c, s);
}

void keep_status(Run& r, pxl_status s) {
  // The first status of a cycle wins; later ones, often consequences of it, are dropped until it
  // has been reported.
  if (s && !r.status) r.status = s;
}

// Runs the evaluator with a command that has no function record and with the end flag set, which
// asks for end-of-message processing only.
pxl_status end_processing(Run& r) {
  sPxlCommand empty{};
  empty.opInfo = &r.op;
  return r.parser->semeval->evaluateAll(r.parser->semeval, &empty, nullptr, 0, 1);
}

// The program message has ended (normally or cut short by an error).
void end_message(Run& r, pxl_status status) {
  sPxlParser* p = r.parser;
  if (p->PMTNotify) keep_status(r, p->PMTNotify(&r.op, status, p->pmt_user));
  if (!r.eom_processed) {
    pxl_status s = end_processing(r);
    if (s != PXL_CTL_ALREADY_REPORTED) keep_status(r, s);
  }
  pxl_status s = pxl_stream_control(p->outStream, ioc_eom_parsed);
  if (s == 0) {
    if (r.response != Run::kNone) pxl_put_char(p->outStream, kPxlResponseEnd);
  } else if (s != PXL_ERR_QUERY_DEADLOCKED) {
    keep_status(r, static_cast<pxl_status>(s));
  }
  // Also tells callers that the message is closed: pxl_run and cycle_error test it so as not to
  // end the same message twice.
  r.new_message = true;
}

// Joins the replies of one message: the first announces a valid query to the output stream, later
// ones are preceded by ";". For "A?;B?" this gives both replies with one ";" between them, and
// end_message adds the terminator.
void format_response(Run& r, uint8_t eom) {
  sPxlParser* p = r.parser;
  if (r.response == Run::kIndefinite) {
    keep_status(r, PXL_ERR_QUERY_AFTER_INDEFINITE);
    return;
  }
  if (r.response == Run::kNone) {
    pxl_stream_control(p->outStream, ioc_valid_query);
    r.response = Run::kResponse;
  } else {
    pxl_put_char(p->outStream, ';');
  }
  const sCmdNode* node = r.op.node;
  const sResponseDesc* list = node && node->syntax ? node->syntax->responses : nullptr;
  void* const* hooks = r.op.language ? r.op.language->main_hooks : nullptr;
  pxl_status s = pxl_write_response(p->outStream, list, &r.op, hooks);
  if (s == PXL_CTL_INDEFINITE_SENT) {
    r.response = Run::kIndefinite;
  } else if (s) {
    // A reply that could not be completed ends the message.
    keep_status(r, s);
    // Only when more of the message is still to come; after its last unit the skip would swallow
    // the next message.
    if (!eom) r.skip = true;
    end_message(r, s);
  }
}

pxl_status execute(Run& r, uint8_t eom, bool allow_trigger = true);

// Runs the trigger command as if it had been sent, preferring its command form over its query
// form. No values come with a trigger, so the parameter count is set to 0 after the layout.
pxl_status execute_trigger(Run& r, uint8_t eom) {
  if (!r.trigger) return PXL_ERR_BAD_CALL;
  bool query = !has_form(r.trigger, false);
  if (query && !has_form(r.trigger, true)) return PXL_ERR_BAD_CALL;
  Unit u(r.unit, r.parser->scpiDebug);
  pxl_status s = build_command(u, r.trigger, query, nullptr, 0);
  if (s) return s;
  r.op.command->paramCount = 0;
  return execute(r, eom, false);
}

pxl_status execute(Run& r, uint8_t eom, bool allow_trigger) {
  sPxlParser* p = r.parser;
  pxl_status s = p->execute(&r.op, eom);
  // Recorded whatever the status was, so that end_message does not run the end processing a second
  // time.
  if (eom) r.eom_processed = true;
  // The trigger command itself asking for the trigger again would never end.
  if (s == PXL_CTL_TRIGGER) return allow_trigger ? execute_trigger(r, eom) : PXL_ERR_BAD_CALL;
  if (s == PXL_CTL_RESET_CONTEXT) {
    pxl_reset_context(&r.ctx, r.unit.tree_root);
    // Treated as success from here on, so a query that asks for the reset still gets its reply
    // formatted.
    s = 0;
  }
  if (s == PXL_CTL_QUERY_SKIPPED) return 0;
  if (s == 0 || s == PXL_CTL_END_RUN) {
    r.end_requested = s == PXL_CTL_END_RUN;
    if (r.op.command && r.op.command->query) format_response(r, eom);
    return 0;
  }
  return s;
}

void cycle_error(Run& r, pxl_status s, uint8_t eom) {
  keep_status(r, s);
  if (eom && !r.new_message) end_message(r, s);
}

}  // namespace

// Default execute step. For a query with responses it builds a null-terminated table of zeroed
// output areas, one per response descriptor, in the unit's arena; format_response reads the
// results after this returns, before the arena is released.
pxl_status DispatchParsedUnit(sPxlOpInfo* op, uint8_t eom) {
  if (!op || !op->semeval) return PXL_ERR_BAD_CALL;
  sPxlCommand* cmd = op->command;
  op->outputs = nullptr;
  if (cmd && cmd->query && op->node && op->node->syntax && op->node->syntax->responses) {
    const sResponseDesc* list = op->node->syntax->responses;
    int n = 0;
    while (list[n].output) ++n;
    auto* table = static_cast<void**>(pxl_arena_alloc(op->arena, sizeof(void*) * (n + 1)));
    if (!table) return PXL_ERR_BAD_CALL;
    for (int i = 0; i < n; ++i) {
      size_t size = std::max<size_t>(list[i].size, kOutputAreaMin);
      table[i] = pxl_arena_alloc(op->arena, size);
      if (!table[i]) return PXL_ERR_BAD_CALL;
      std::memset(table[i], 0, size);
    }
    table[n] = nullptr;
    op->outputs = table;
  }
  intptr_t user = 0;
  pxl_status s = op->semeval->evaluateAll(op->semeval, cmd, op->outputs,
                                          reinterpret_cast<intptr_t>(&user), eom);
  // Neither status may reach the loop as an error: one has been reported already, the other only
  // says that the work is pending.
  if (s == PXL_CTL_ALREADY_REPORTED || s == PXL_CTL_PENDING) s = 0;
  return s;
}

const sKeywordTable* pxl_translate_table(const sCmdLanguage* language, const sKeywordTable* t) {
  return translate(language, t);
}

namespace {

// The message loop of one run: until the input stream reports that it is closed.
int32_t pxl_run(const sKeywordTable* main_root, const sKeywordTable* common_root,
                const void* const* descriptor_list, sPxlParser* p, int32_t flag) {
  sPxlLanguage* lang = p->languageHandle;
  Run r;
  r.parser = p;
  r.op = sPxlOpInfo{};
  r.ctx = sHeaderContext{};
  // A run started from inside another one (a query answered by running a message through the
  // same parser) works in the space the outer run has not used.
  sPxlOpInfo* outer = p->opInfo;
  if (outer && outer->arena) {
    // The inner run gets only the space above the outer run's current top, so the records of the
    // unit that started it stay intact.
    pxl_arena_init(&r.arena, outer->arena->top,
                   static_cast<size_t>(outer->arena->end - outer->arena->top));
  } else {
    pxl_arena_init(&r.arena, p->buffer, p->buffer_size);
  }
  r.start_mark = pxl_arena_mark(&r.arena);

  r.trigger = pxl_find_trigger(common_root);

  sPxlOpInfo& op = r.op;
  op.arena = &r.arena;
  op.inStream = p->inStream;
  op.outStream = p->outStream;
  op.scpiHapreporter = p->scpiHapreporter;
  op.hapreporter = p->hapreporter;
  op.semeval = p->semeval;
  op.scum = p->scum;
  op.parser = p;
  op.descriptor_list = descriptor_list;
  op.language_flag = flag;
  op.main_language = lang->main;
  op.language = lang;
  op.debug = p->scpiDebug;

  constexpr uint8_t kConverterFlag = 0;
  constexpr int32_t kBlockConverterArg = 0;
  pxl_init_unit_context(&r.unit, p->inStream, kConverterFlag, &r.ctx, &op, &r.arena,
                        kBlockConverterArg, main_root, common_root);

  // Published so that a nested run can find this arena; the outer record is put back when the loop
  // ends.
  p->opInfo = &op;
  for (;;) {
    if (r.new_message) {
      pxl_reset_context(&r.ctx, main_root);
      op.path_depth = 0;
      r.response = Run::kNone;
      r.eom_processed = false;
    }
    // Frees everything the previous unit built, so command records and output areas must not be
    // kept beyond their cycle. The path array lies in the unit record itself and survives.
    pxl_arena_release(&r.arena, r.start_mark);
    if (r.status)
      if (sPxlDebugState* d = pxl_debug_state(p->scpiDebug)) d->note_error(p->scpiDebug, r.status);
    // Done after the error has been noted and before the next parse, so the rest of a failed
    // message is never read as new units.
    if (r.skip) {
      pxl_skip_message(p->inStream);
      r.skip = false;
    }
    if (r.status) report_status(r);
    if (sPxlDebugState* d = pxl_debug_state(p->scpiDebug))
      d->end_of_unit(p->scpiDebug, r.new_message);

    bool at_message_start = r.new_message;
    r.new_message = false;
    // Preset because pxl_parse_unit leaves the flag alone on control codes and command errors.
    uint8_t eom = 0;
    pxl_status s = pxl_parse_unit(&r.unit, &eom, p->scpiDebug, nullptr);
    op.eom = eom;
    // Tested ahead of the switch, where a break would leave only the switch and not the loop.
    if (s == PXL_CTL_STREAM_CLOSED) break;
    switch (s) {
      case 0: {
        r.end_requested = false;
        pxl_status e = execute(r, eom);
        if (e) {
          keep_status(r, e);
          if (!eom && is_command_error(r, e)) {
            r.skip = true;
            // The skip at the top of the next cycle removes the remaining units, so the message is
            // ended now as if this had been its last one.
            eom = 1;
          }
        } else if (r.end_requested && !eom) {
          r.skip = true;
          eom = 1;
        }
        if (eom && !r.new_message) end_message(r, e);
        break;
      }
      case PXL_CTL_GET: {
        // A trigger at the start forms a complete message of its own; in the middle of one it runs
        // as a unit and the message goes on.
        eom = at_message_start ? 1 : 0;
        pxl_status e = execute_trigger(r, eom);
        keep_status(r, e);
        if (eom && !r.new_message) end_message(r, e);
        break;
      }
      case PXL_CTL_EMPTY_UNIT:
        // Covers a message that ends in ";" or is blank. An empty unit between two semicolons
        // changes nothing.
        if (eom) end_message(r, 0);
        break;
      case PXL_CTL_DEVICE_CLEAR:
        if (p->DCASNotify) p->DCASNotify(&op, p->dcas_user);
        pxl_stream_control(p->inStream, ioc_release_error);
        // The message is abandoned without end_message, so neither the message notification nor a
        // response terminator is produced.
        r.new_message = true;
        break;
      case PXL_ERR_QUERY_UNTERMINATED:
      case PXL_ERR_QUERY_INTERRUPTED:
        keep_status(r, s);
        if (p->PMTNotify) keep_status(r, p->PMTNotify(&op, s, p->pmt_user));
        pxl_stream_control(p->inStream, ioc_release_error);
        r.new_message = true;
        break;
      default:
        // A command error discards the rest of the program message.
        if (is_command_error(r, s)) {
          r.skip = true;
          eom = 1;
        }
        cycle_error(r, s, eom);
        break;
    }
  }
  p->opInfo = outer;
  // Reached only when the input stream closes. pxl_process hands this value out through `status`
  // and itself returns 0.
  return -1;
}

}  // namespace

pxl_status pxl_process(sPxlParser* p, int32_t* status) {
  if (!p) return PXL_ERR_BAD_CALL;
  if (!p->inStream || !p->outStream || !p->scpiHapreporter || !p->hapreporter || !p->semeval ||
      !p->languageHandle || !p->buffer)
    return PXL_ERR_BAD_CALL;
  sPxlLanguage* lang = p->languageHandle;
  // Roots are translated once here; lower levels are translated as the walk reaches them.
  const sKeywordTable* main_root = translate(lang->main, lang->main->root);
  const sKeywordTable* common_root =
      lang->common ? translate(lang->common, lang->common->root) : nullptr;
  int32_t result = pxl_run(main_root, common_root, lang->main->param_desc_list, p, lang->flag);
  if (status) *status = result;
  return 0;
}
