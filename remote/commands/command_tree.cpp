/*
 * Turns the flat command rows into the linked keyword tables, syntaxes and function-code records
 * that the parser and evaluator work from. Build first merges the rows by function code into
 * sCodeInfo, then AddRow grows a tree of Table, Slot and Node from the row paths, Defaults marks
 * the default keywords, and Make and MakeNode convert that tree into the final structures. The
 * order matters, because SyntaxOf reads the merged info and the nodes point at record cells that
 * must already have their final address. The result is built once, on first use, and the lookup
 * functions at the end read from it.
 */
#include "remote/commands/command_tree.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "remote/commands/command_params.h"
#include "remote/commands/command_stubs.h"
#include "remote/commands/service_radix.h"
#include "remote/commands/setup_query.h"
#include "remote/lang/pxl_output.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_semeval.h"
#include "remote/lang/pxl_tables.h"

namespace {

// Minus one rather than 0, because 0 is a real header value, for instance that of CHANnel1.
constexpr int16_t kNoWord = -1;
constexpr uint32_t kLanguageVersion = 311;
constexpr uint32_t kGeneratorVersion = 402;
constexpr uint16_t kSemevalVersion = 320;
constexpr uint32_t kCommandTreeLearnCode = 4;  // *LRN? answers a block

// Member i is spelled with the number first + i and carries the header value firstValue + i.
// DIGital starts at number 0 and value 4, so DIGital0 gives 4 and DIGital15 gives 19.
struct sFamily {
  const char* name;  // as written in a row
  int first;         // first member number
  int count;
  int16_t firstValue;  // header value of the first member
};
// Values are unique within a family but not between families: FUNCtion1 and DIGital0 both give 4.
// Names are matched with their case, which keeps DIGital and DIGITAL apart.
const sFamily kFamilies[] = {
    {"CHANnel", 1, 4, 0}, {"DIGital", 0, 16, 4}, {"FUNCtion", 1, 4, 4}, {"MEASure", 1, 4, 0},
    {"WMEMory", 1, 4, 0}, {"SOURce", 1, 4, 0},   {"USER", 1, 4, 0},     {"POD", 1, 2, 0},
    {"BUS", 1, 2, 0},     {"BIT", 0, 16, 0},
    // The service trees: converter references, trigger oscillators, idle-test bits and the
    // memory controllers (four analog ones, then the two digital ones after them).
    {"SARrow", 1, 2, 0},   {"OSC", 1, 2, 0},      {"IBIT", 0, 4, 0},   {"IDLEBIT", 0, 4, 0},
    {"QUILLONA", 1, 4, 0}, {"QUILLOND", 1, 2, 4}, {"DGTL", 1, 2, 4},   {"DIGITAL", 1, 2, 4},
};

// Keywords of the root level that carry a header value.
struct sRootWord {
  const char* name;
  int16_t word;
};
// Looked up for the first level of the main tree only; the same word deeper down gets no value
// from here.
const sRootWord kRootWords[] = {{"EXTernal", 3}, {"FSPecial", 3}, {"ENABle", 1}, {"DISable", 0}};

// Levels whose default keyword serves a header that stops above them.
struct sDefault {
  const char* parent;  // the slot spec of the level above
  const char* keyword;
};
// The parent is compared with the whole text of a slot spec, at whatever depth it occurs, so it
// has to be spelled just as the rows spell it.
const sDefault kDefaults[] = {{"CHANnel<n>", "DISPlay"},  {"DIGital<n>", "DISPlay"},
                              {"POD<n>", "DISPlay"},      {"BUS<n>", "DISPlay"},
                              {"FUNCtion<n>", "DISPlay"}, {"WMEMory<n>", "DISPlay"},
                              {"FSPecial", "DISPlay"},    {"MARKer", "MODE"}};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
// Takes everything up to the first lower-case letter: "CHANnel" gives "CHAN", while "BUS" has none
// and stays whole.
std::string ShortForm(const std::string& spec) {
  size_t n = 0;
  while (n < spec.size() && !std::islower(static_cast<unsigned char>(spec[n]))) ++n;
  return spec.substr(0, n);
}

// Separators inside braces do not split, so a synonym group stays in one part. The last part is
// added even when it is empty; an empty text therefore gives one empty part.
std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> parts;
  std::string part;
  int depth = 0;
  for (char c : text) {
    if (c == '{') ++depth;
    if (c == '}') --depth;
    if (c == at && depth == 0) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}
std::string Trim(std::string s) {
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
// "{CLEar|SCRatch}" -> CLEar, SCRatch; "ACQuire" -> ACQuire.
std::vector<std::string> Synonyms(const std::string& spec) {
  // A group is expected to end with its closing brace, since the first and last characters are cut
  // off unseen. With the braces gone, the bars are at depth 0 and Split sees them.
  if (spec.empty() || spec.front() != '{') return {spec};
  return Split(spec.substr(1, spec.size() - 2), '|');
}

struct Table;
// A keyword position in the tree while it is being built. The code stays -1 as long as no row ends
// at this node.
struct Node {
  int16_t word = kNoWord;
  int32_t code = -1;
  Table* children = nullptr;
};
// One accepted spelling. Several entries may point to the same node, one for each synonym or for
// the short and long form of a numbered keyword. The text holds a NUL inside, so it must be
// handled by its length and not as a C string.
struct Entry {
  std::string text;
  Node* node;
};
// The nodes one keyword spec of a level leads to (several for a numbered family) and the level
// below them, which they share.
struct Slot {
  std::vector<Node*> nodes;
  Table* children = nullptr;
};
// The slots are keyed by the spec text as the rows write it, which lets rows with a common
// beginning share their upper levels. The entries are what Make turns into the keyword list.
struct Table {
  std::vector<Entry> entries;
  std::map<std::string, Slot> slots;
  std::string defaultText;  // entry text of the default keyword, or empty
};

// Everything built, kept for the program's life.
struct Built {
  // Deques, because pointers to their elements are handed out while more are appended, and
  // appending to a deque moves no element. A vector in their place would leave those pointers
  // dangling when it grows.
  std::deque<Node> nodes;
  std::deque<Table> tables;
  std::deque<std::string> texts;
  std::deque<sCmdSyntax> syntaxes;
  std::deque<std::vector<sKeywordEntry>> entryLists;
  std::deque<sKeywordTable> keywordTables;
  std::deque<sCmdNode> cmdNodes;
  // Maps a build node to its finished node, so that spellings which share a Node also share one
  // sCmdNode.
  std::map<const Node*, const sCmdNode*> made;
  // The vectors from here on are sized to kCommandCodeEnd in Build before any address in them is
  // taken. They must not grow afterwards.
  std::vector<sFcodeRecord> records;
  std::vector<const sFcodeRecord*> recordCells;
  std::vector<const sFcodeRecord*> recordList;
  std::vector<const char*> names;
  std::vector<sCodeInfo> info;
  std::vector<const sCmdSyntax*> codeSyntax;
  sFcodeTableNode fcodes{};
  sCmdLanguage main{};
  sCmdLanguage common{};
  sSemevalConfig semeval{};
  sRemoteCommandSet tables_{};
  uint16_t tableNumber = 0;

  Node* NewNode(int16_t word) {
    nodes.push_back(Node{word, -1, nullptr});
    return &nodes.back();
  }
  Table* NewTable() { return &tables.emplace_back(); }
};

const sFamily* FamilyOf(const std::string& spec) {
  const size_t n = spec.find("<n>");
  // The marker has to close the spec. For "CHANnel<n>" it is found at 7 and 7 + 3 is the length
  // 10, so the first seven characters are compared with the family names.
  if (n == std::string::npos || n + 3 != spec.size()) return nullptr;
  for (const sFamily& f : kFamilies)
    if (spec.compare(0, n, f.name) == 0) return &f;
  return nullptr;
}

int16_t RootWord(const std::string& spec) {
  for (const sRootWord& w : kRootWords)
    if (spec == w.name) return w.word;
  return kNoWord;
}

// The numbered families a keyword spec names: one ("CHANnel<n>"), several that lead to the same
// members ("{CHANnel<n>|QUILLONA<n>}"), or none.
std::vector<const sFamily*> FamiliesOf(const std::string& spec) {
  std::vector<const sFamily*> families;
  for (const std::string& word : Synonyms(spec)) {
    const sFamily* f = FamilyOf(word);
    // One word that is not a family makes the whole spec an ordinary keyword.
    if (!f) return {};
    families.push_back(f);
  }
  return families;
}

// The slot of `spec` in `table`, made when it is new.
Slot& SlotOf(Built& b, Table* table, const std::string& spec, bool root) {
  auto found = table->slots.find(spec);
  if (found != table->slots.end()) return found->second;
  Slot& slot = table->slots[spec];
  // Each slot gets a table below it, even at the end of a path; MakeNode drops the ones that stay
  // empty.
  slot.children = b.NewTable();
  if (const std::vector<const sFamily*> families = FamiliesOf(spec); !families.empty()) {
    // Member i of every family is one node, carrying the first family's header value.
    const sFamily* first = families.front();
    // The first family sets the number of members. A shorter one simply stops adding spellings,
    // and extra members of a longer one are not used.
    for (int i = 0; i < first->count; ++i) {
      Node* node = b.NewNode(static_cast<int16_t>(first->firstValue + i));
      node->children = slot.children;
      slot.nodes.push_back(node);
      for (const sFamily* f : families) {
        if (i >= f->count) continue;
        const std::string base(f->name);
        const std::string s = ShortForm(base), l = Upper(base);
        const std::string number = std::to_string(f->first + i);
        // The number follows both the short and the long form, so each needs an entry of its own:
        // CHAN1 and CHANNEL1 lead to one node. A name written all in capitals has equal forms and
        // gets a single entry.
        table->entries.push_back({s + number + std::string(1, '\0'), node});
        if (l != s) table->entries.push_back({l + number + std::string(1, '\0'), node});
      }
    }
    return slot;
  }
  // "HOST=0": a keyword that carries a header value of its own.
  const size_t equals = spec.find('=');
  const std::string keyword = spec.substr(0, equals);
  // A value written in the spec comes first, then the root word list, then none. "HOST=0" becomes
  // the keyword HOST with value 0. The text after the equals sign must start with a number, or
  // std::stoi throws.
  const int16_t word = equals != std::string::npos
                           ? static_cast<int16_t>(std::stoi(spec.substr(equals + 1)))
                       : root ? RootWord(spec)
                              : kNoWord;
  Node* node = b.NewNode(word);
  node->children = slot.children;
  slot.nodes.push_back(node);
  for (const std::string& synonym : Synonyms(keyword))
    table->entries.push_back({KeywordTableText(synonym), node});
  return slot;
}

// The first row that ends at a node decides its code; later rows for the same header leave it as
// it is.
void SetCode(Node* node, uint32_t code) {
  if (node->code < 0) node->code = static_cast<int32_t>(code);
}

void AddRow(Built& b, Table* mainRoot, Table* commonRoot, const sCommandRow& row) {
  std::string path = row.path;
  // Common commands form a single level: the star is cut off and the rest is one keyword spec.
  if (path[0] == '*') {
    Slot& slot = SlotOf(b, commonRoot, path.substr(1), false);
    for (Node* n : slot.nodes) SetCode(n, row.code);
    return;
  }
  const std::vector<std::string> levels = Split(path, ':');
  Table* table = mainRoot;
  for (size_t i = 0; i < levels.size(); ++i) {
    const bool last = i + 1 == levels.size();
    // Items go into the table without a slot, and the row ends here: levels after an item list are
    // not read, and item nodes have no children.
    if (levels[i] == "<item>") {
      // Every item is a node of its own that carries the item's value.
      for (const std::string& item : Split(row.items ? row.items : "", ',')) {
        const std::string t = Trim(item);
        // The last blank separates the words from the value, so an item such as "{CLEar|SCRatch}
        // 3" gives two spellings of one node with value 3.
        const size_t blank = t.rfind(' ');
        Node* node = b.NewNode(static_cast<int16_t>(std::stoi(t.substr(blank + 1))));
        node->code = row.code;
        for (const std::string& word : Synonyms(t.substr(0, blank)))
          table->entries.push_back({KeywordTableText(word), node});
      }
      return;
    }
    Slot& slot = SlotOf(b, table, levels[i], table == mainRoot);
    // Only the nodes of the last level take the code. All members of a family take the same one,
    // and the header value tells the stub which member was named.
    if (last)
      for (Node* n : slot.nodes) SetCode(n, row.code);
    table = slot.children;
  }
}

// Walks the whole tree below the table. It has to run before Make, which looks for defaultText
// among the entries.
void Defaults(Table* table) {
  for (auto& [spec, slot] : table->slots) {
    for (const sDefault& d : kDefaults)
      if (spec == d.parent) slot.children->defaultText = KeywordTableText(d.keyword);
    Defaults(slot.children);
  }
}

// Keyword order of a table: by the complete long form.
std::string LongOf(const std::string& text) {
  // Drops the NUL that divides an entry's text, so that entries sort as if they were written in
  // one piece.
  const size_t nul = text.find('\0');
  return text.substr(0, nul) + text.substr(nul + 1);
}

const sCmdSyntax* SyntaxOf(Built& b, int32_t code);
const sKeywordTable* Make(Built& b, Table* table);

// Make and MakeNode call each other down the tree. Members of a family share their child Table, so
// Make runs on it once for each member and yields a keyword table with its own number each time,
// while the nodes inside come from `made` and exist once.
const sCmdNode* MakeNode(Built& b, const Node* node) {
  auto found = b.made.find(node);
  if (found != b.made.end()) return found->second;
  sCmdNode& n = b.cmdNodes.emplace_back();
  b.made[node] = &n;
  n.word = node->word;
  n.syntax = SyntaxOf(b, node->code);
  // Points at the cell for the code, not at the record itself. The cell's address is fixed because
  // Build sizes recordCells before the tree is made.
  n.fcode_cell = node->code >= 0 ? &b.recordCells[static_cast<size_t>(node->code)] : nullptr;
  n.base = nullptr;
  n.reserved = -1;
  n.children =
      node->children && !node->children->entries.empty() ? Make(b, node->children) : nullptr;
  return &n;
}

const sKeywordTable* Make(Built& b, Table* table) {
  // Sorting comes first, since the default index and the pairing of list and entries below both
  // depend on the final order.
  std::sort(table->entries.begin(), table->entries.end(),
            [](const Entry& x, const Entry& y) { return LongOf(x.text) < LongOf(y.text); });
  std::vector<sKeywordEntry>& list = b.entryLists.emplace_back();
  int16_t defaultIndex = -1;
  for (const Entry& e : table->entries) {
    if (!table->defaultText.empty() && e.text == table->defaultText)
      defaultIndex = static_cast<int16_t>(list.size());
    list.push_back({nullptr, b.texts.emplace_back(e.text).c_str()});
  }
  sKeywordTable& t = b.keywordTables.emplace_back();
  // The number is taken before the children are made, so a table's number is lower than those of
  // the tables first made below it. The list is complete by now, and its data pointer stays valid
  // because only the node fields change afterwards.
  t = {b.tableNumber++, static_cast<uint16_t>(list.size()), defaultIndex, -1, list.data()};
  for (size_t i = 0; i < table->entries.size(); ++i)
    list[i].node = MakeNode(b, table->entries[i].node);
  return &t;
}

// Response lists end with an entry whose function is null.
const sResponseDesc kTextReply[] = {{pxl_out_text, 10, 0, 0, -1, 0, 0},
                                    {nullptr, 0, 0, 0, 0, 0, 0}};
const sResponseDesc kBlockReply[] = {{pxl_out_block, 12, 0, 0, -1, 0, 0},
                                     {nullptr, 0, 0, 0, 0, 0, 0}};
const sResponseDesc kStreamedReply[] = {
    {pxl_out_streamed, sizeof(sStreamedBlockReply), 0, 0, -1, 0, 0}, {nullptr, 0, 0, 0, 0, 0, 0}};
// Serves nodes at which no header ends, and is the starting point for the syntaxes that SyntaxOf
// fills in.
const sCmdSyntax kNoForms = {0, nullptr, 0, nullptr, nullptr};

ParamList CommandParamsOf(uint32_t code, const sCodeInfo& info, const sCommandHandler* h) {
  switch (info.command.kind) {
    // A handler binding without a command handler still gets AnyParams; CommandStub then answers
    // the command with PXL_ERR_UNDEFINED_HEADER.
    case kBindHandler: return h && h->command ? h->commandParams : AnyParams();
    case kBindComputed: return ComputedParams(code);
    case kBindPress: return nullptr;
    default: return SetParams(info.command.kind, info.param);
  }
}

const sCmdSyntax* SyntaxOf(Built& b, int32_t code) {
  if (code < 0) return &kNoForms;
  // One syntax is made for each code and shared by all headers that carry it.
  if (const sCmdSyntax* made = b.codeSyntax[static_cast<size_t>(code)]) return made;
  const sCodeInfo& info = b.info[static_cast<size_t>(code)];
  const sCommandHandler* h = FindCommandHandler(static_cast<uint32_t>(code));
  sCmdSyntax s = kNoForms;
  if (info.forms & kC) {
    s.command_present = 1;
    s.command_params = CommandParamsOf(static_cast<uint32_t>(code), info, h);
  }
  if (info.forms & kQ) {
    s.query_present = 1;
    if (info.query.kind == kBindHandler)
      s.query_params = h && (h->query || h->streamed || h->area) ? h->queryParams : AnyParams();
    else if (info.query.kind == kBindRadix)
      s.query_params = RadixParams();
    // The descriptors decide how the output of the stub is read, so this choice has to match what
    // CommandStub writes to outputs[0] for the same handler. Change both together.
    if (h && h->area)
      s.responses = h->area->responses;
    else if (h && h->setupReply)
      s.responses = SetupQueryResponses();
    else if (h && h->streamed)
      s.responses = kStreamedReply;
    else if ((h && h->blockReply) || code == static_cast<int32_t>(kCommandTreeLearnCode))
      s.responses = kBlockReply;
    else
      s.responses = kTextReply;
  }
  return b.codeSyntax[static_cast<size_t>(code)] = &b.syntaxes.emplace_back(s);
}

constexpr std::string_view kLimitsSuffix = ":TESTLIMITS";

// The service trees and the root commands that read or write the program's memory or end it.
// Not among them: the digital activity (a plain read) and the dialog opening with its two
// preferences, which only open the screen's own dialogs, as the menus do.
bool IsServiceHeader(std::string_view path) {
  static constexpr std::string_view kTrees[] = {"DEBug:", "SERVice:", "CALibrate:"};
  static constexpr std::string_view kRoots[] = {"PEKW", "PEKL", "PEKF", "PEKD", "POKB",
                                                "POKW", "POKL", "BPAD", "BPEK", "BPOK",
                                                "BPKA", "CRASH"};
  static constexpr std::string_view kOpen[] = {"SERVice:ACTivity", "DEBug:DIALog"};
  // The exceptions are tested first because they lie inside the trees that the next loop would
  // match. Exceptions and trees match by prefix, root commands only by the whole path.
  for (std::string_view open : kOpen)
    if (path.substr(0, open.size()) == open) return false;
  for (std::string_view tree : kTrees)
    if (path.substr(0, tree.size()) == tree) return true;
  for (std::string_view root : kRoots)
    if (path == root) return true;
  return false;
}

// One entry serves every code and both forms; CommandStub tells them apart by the code in the
// record and the query flag of the command.
const sFcodeEntry kStubEntry = {PXL_ENTRY_STUB, CommandStub, nullptr, nullptr, 0};

int32_t ConfigVersion(const sSemevalConfig* c) { return c->version_value; }
// Refuses, since the configuration is part of Built and is not released on its own.
pxl_status ConfigDestroy(const sSemevalConfig*) { return PXL_ERR_INVALID_ARGUMENT; }

Built* Build() {
  auto* b = new Built;  // lives until the program ends: the sessions hold its tables
  b->info.resize(kCommandCodeEnd);
  b->codeSyntax.resize(kCommandCodeEnd, nullptr);
  for (const sCommandRow& row : CommandRows()) {
    sCodeInfo& info = b->info[row.code];
    // Several rows may carry one code. Their forms add up, the first path becomes the name, and a
    // single service row makes the whole code a service code.
    info.forms |= row.forms;
    if (!info.name) info.name = row.path;
    info.service = info.service || IsServiceHeader(row.path);
    // A binding is replaced only while it is still kBindHandler, so the first row with another
    // kind wins. The parameter is taken from the same row as the command binding it belongs to.
    if (info.command.kind == kBindHandler && row.command.kind != kBindHandler) {
      info.command = row.command;
      info.param = row.param;
    }
    if (info.query.kind == kBindHandler && row.query.kind != kBindHandler) info.query = row.query;
    // A query-only choice keeps its reply keywords where a choice command keeps its own.
    if (!info.param && row.query.form == kReplyChoice) info.param = row.param;
  }
  // A choice list names the choices as the value query of its control answers them.
  for (const sCommandRow& row : CommandRows()) {
    const std::string path = row.path;
    if (row.query.kind != kBindChoices || path.size() <= kLimitsSuffix.size() ||
        path.compare(path.size() - kLimitsSuffix.size(), kLimitsSuffix.size(), kLimitsSuffix) != 0)
      continue;
    // The suffix is 11 characters long; without it, a path X:TESTLIMITS gives X, the header whose
    // reply names are wanted. This pass needs the merged info of all rows, as the value's command
    // form may come from another row.
    const std::string valuePath = path.substr(0, path.size() - kLimitsSuffix.size());
    for (const sCommandRow& value : CommandRows()) {
      if (valuePath != value.path) continue;
      const sCodeInfo& valueInfo = b->info[value.code];
      sCodeInfo& info = b->info[row.code];
      info.query.form = QueryReplyForm(valueInfo);
      if (info.query.form == kReplyChoice) info.param = valueInfo.param;
      break;
    }
  }
  b->records.resize(kCommandCodeEnd);
  b->recordCells.resize(kCommandCodeEnd, nullptr);
  b->recordList.resize(kCommandCodeEnd, nullptr);
  b->names.resize(kCommandCodeEnd, nullptr);
  for (uint32_t code = 0; code < kCommandCodeEnd; ++code) {
    const sCodeInfo& info = b->info[code];
    // Codes without a form keep null in the cell, the list and the names.
    if (!info.forms) continue;
    b->records[code] = {info.forms & kC ? &kStubEntry : nullptr,
                        info.forms & kQ ? &kStubEntry : nullptr, code};
    b->recordCells[code] = b->recordList[code] = &b->records[code];
    b->names[code] = info.name;
  }
  Table* mainRoot = b->NewTable();
  Table* commonRoot = b->NewTable();
  for (const sCommandRow& row : CommandRows()) AddRow(*b, mainRoot, commonRoot, row);
  // Only the main tree gets default keywords.
  Defaults(mainRoot);
  const sKeywordTable* mainTable = Make(*b, mainRoot);
  // Table numbers run on from the main tree into the common tree, so this marks where the common
  // tables begin.
  const uint16_t mainEnd = b->tableNumber;
  const sKeywordTable* commonTable = Make(*b, commonRoot);
  b->main = {pxl_language_version,
             pxl_static_destroy,
             {},
             mainTable,
             0,
             nullptr,
             nullptr,
             0,
             nullptr,
             mainEnd,
             kLanguageVersion,
             kGeneratorVersion};
  b->common = {pxl_language_version,
               pxl_static_destroy,
               {},
               commonTable,
               0,
               nullptr,
               nullptr,
               0,
               nullptr,
               b->tableNumber,
               kLanguageVersion,
               kGeneratorVersion};
  b->fcodes = {0, kCommandCodeEnd, b->names.data(), b->recordList.data(), nullptr};
  b->semeval = {ConfigVersion,
                ConfigDestroy,
                nullptr,
                &b->fcodes,
                0,
                1,
                2,
                3,
                4,
                5,
                nullptr,
                kPxlSemevalComponentNames,
                7,
                kSemevalVersion};
  b->tables_ = {&b->main, &b->common, &b->semeval};
  return b;
}

const Built& TheBuilt() {
  // The language runs this initialisation once, even if several threads arrive together. Nothing
  // that Build calls may come back through CodeInfo or CommandSetTables, as entering the
  // initialisation again is undefined behaviour.
  static const Built* built = Build();
  return *built;
}

}  // namespace

const sRemoteCommandSet& CommandSetTables() { return TheBuilt().tables_; }

const sCmdSyntax* CodeSyntax(uint32_t code) {
  const Built& b = TheBuilt();
  // Filled while the nodes are made, so a code that no node carries stays null.
  return code < b.codeSyntax.size() ? b.codeSyntax[code] : nullptr;
}

const sCodeInfo* CodeInfo(uint32_t code) {
  const Built& b = TheBuilt();
  // A code inside the range but without forms counts as unknown too.
  if (code >= b.info.size() || !b.info[code].forms) return nullptr;
  return &b.info[code];
}

eReplyForm QueryReplyForm(const sCodeInfo& info) {
  // A form declared by the query itself comes before the one derived from the set command. A query
  // left at kReplyByControl next to a kBindSetBool command therefore answers as a Boolean.
  if (info.query.form != kReplyByControl) return info.query.form;
  if (info.command.kind == kBindSetBool) return kReplyBoolean;
  if (info.command.kind == kBindSetChoice) return kReplyChoice;
  return kReplyByControl;
}
