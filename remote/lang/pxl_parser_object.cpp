/*
 * Builds two objects whose function pointers are filled in at creation: a language handle, which
 * pairs a main command record with an optional common one and keeps a hook table for each, and a
 * parser, which holds a work buffer, named components and two notify hooks. Component names that
 * are not slots of the parser are passed on to the language handle, so that handle must be in
 * place before them. Both objects come from the caller's memory manager and go back to it through
 * their destroy functions. Destroying a parser leaves its language handle alone.
 */
#include <cstring>

#include "remote/lang/pxl_memmgr.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_reporter.h"
#include "remote/lang/pxl_semeval.h"

// ---- language handle ------------------------------------------------------------------------

namespace {

constexpr int32_t kLibraryVersion = 311;

// Gives the position of a name in the record, or -1 for a null record, a record without names or
// an unknown name. The position doubles as the index into the handle's hook table, which has
// hook_count entries.
int hook_index(const sCmdLanguage* rec, const char* name) {
  if (!rec || !rec->hook_names) return -1;
  for (uint16_t i = 0; i < rec->hook_count; ++i)
    if (rec->hook_names[i] && std::strcmp(rec->hook_names[i], name) == 0) return i;
  return -1;
}

// Reports the lower of the two record versions: main at 311 with common at 305 gives 305.
int32_t lang_version(sPxlLanguage* l) {
  if (!l) return PXL_ERR_BAD_CALL;
  int32_t v = l->main->version(l->main);
  if (l->common) {
    int32_t c = l->common->version(l->common);
    if (c < v) v = c;
  }
  return v;
}

void lang_destroy(sPxlLanguage* l) {
  if (!l) return;
  // The manager is read out first because l itself is freed last. The two command records are only
  // pointed to and stay untouched.
  pxl_memmgr* m = l->memmgr;
  pxl_free(m, l->main_hooks);
  pxl_free(m, l->common_hooks);
  if (l->flag) pxl_free(m, l->owned_block);
  pxl_free(m, l);
}

// Treats which as a bit mask: 1 for the main table, 2 for the common one, 3 for both. One
// successful store is enough, so with 3 a name found only in the common record still returns 0.
pxl_status lang_register_hook(sPxlLanguage* l, int32_t which, const char* name, void* fn) {
  if (!l || !name || which < 1 || which > 3) return PXL_ERR_BAD_CALL;
  bool stored = false;
  if (which & 1) {
    int i = hook_index(l->main, name);
    if (i >= 0 && l->main_hooks) {
      l->main_hooks[i] = fn;
      stored = true;
    }
  }
  if (which & 2) {
    int i = hook_index(l->common, name);
    if (i >= 0 && l->common_hooks) {
      l->common_hooks[i] = fn;
      stored = true;
    }
  }
  return stored ? 0 : PXL_ERR_BAD_CALL;
}

void* lang_get_hook(sPxlLanguage* l, int32_t which, const char* name) {
  if (!l || !name || which < 1 || which > 3) return nullptr;
  void* main = nullptr;
  void* common = nullptr;
  if (int i = hook_index(l->main, name); i >= 0 && l->main_hooks) main = l->main_hooks[i];
  if (int i = hook_index(l->common, name); i >= 0 && l->common_hooks) common = l->common_hooks[i];
  if (which == 1) return main;
  if (which == 2) return common;
  // With 3 a common hook wins if one is set, and the main hook is the fallback.
  return (common && common != main) ? common : main;
}

// lang_version calls version on both records without testing the pointer, so a record must pass
// here first.
bool record_ok(const sCmdLanguage* rec) {
  return rec && rec->version && pxl_version_compatible(kLibraryVersion, rec->version(rec));
}

}  // namespace

sPxlLanguage* pxl_create_language(pxl_memmgr* memmgr, const sCmdLanguage* main,
                                  const sCmdLanguage* common) {
  if (!memmgr || !record_ok(main)) return nullptr;
  if (common && !record_ok(common)) return nullptr;
  auto* l = static_cast<sPxlLanguage*>(pxl_alloc(memmgr, sizeof(sPxlLanguage)));
  if (!l) return nullptr;
  l->version = lang_version;
  l->destroy = lang_destroy;
  for (auto& s : l->reserved2) s = pxl_reserved_op;
  l->register_hook = lang_register_hook;
  l->get_hook = lang_get_hook;
  for (auto& s : l->reserved8) s = pxl_reserved_op;
  l->main = main;
  l->common = common;
  l->memmgr = memmgr;
  // A record without hooks gets no table, which is why the hook functions test the table pointer
  // before they index it.
  if (main->hook_count && main->hook_names) {
    l->main_hooks =
        static_cast<void**>(memmgr->allocate_zeroed(memmgr, main->hook_count, sizeof(void*)));
    if (!l->main_hooks) {
      pxl_free(memmgr, l);
      return nullptr;
    }
  }
  if (common && common->hook_count && common->hook_names) {
    l->common_hooks =
        static_cast<void**>(memmgr->allocate_zeroed(memmgr, common->hook_count, sizeof(void*)));
    // The caller gets no handle to destroy on failure, so everything allocated so far is given
    // back here.
    if (!l->common_hooks) {
      pxl_free(memmgr, l->main_hooks);
      pxl_free(memmgr, l);
      return nullptr;
    }
  }
  return l;
}

// ---- parser object --------------------------------------------------------------------------

namespace {

int32_t parser_version(sPxlParser*) { return kLibraryVersion; }

void parser_destroy(sPxlParser* p) {
  if (!p) return;
  pxl_memmgr* m = p->memmgr;
  pxl_free(m, p->buffer);
  pxl_free(m, p);
}

// The named component slots of a parser.
void** component_slot(sPxlParser* p, const char* name) {
  struct Named {
    const char* name;
    size_t offset;
  };
  // Byte offsets let one lookup serve both reading and writing. The listed fields must be
  // pointers, because the result is used as a void**.
  static const Named kNames[] = {
      {"semeval", offsetof(sPxlParser, semeval)},
      {"hapreporter", offsetof(sPxlParser, hapreporter)},
      {"scpiHapreporter", offsetof(sPxlParser, scpiHapreporter)},
      {"scum", offsetof(sPxlParser, scum)},
      {"inStream", offsetof(sPxlParser, inStream)},
      {"outStream", offsetof(sPxlParser, outStream)},
      {"languageHandle", offsetof(sPxlParser, languageHandle)},
      {"scpiDebug", offsetof(sPxlParser, scpiDebug)},
  };
  for (const Named& n : kNames)
    if (std::strcmp(n.name, name) == 0)
      return reinterpret_cast<void**>(reinterpret_cast<char*>(p) + n.offset);
  return nullptr;
}

// The parser's own slots take precedence. Other names are offered to both hook tables, and fail
// without a language handle or when neither record lists them.
pxl_status parser_register_component(sPxlParser* p, const char* name, void* object) {
  if (!p || !name) return PXL_ERR_BAD_CALL;
  if (void** slot = component_slot(p, name)) {
    *slot = object;
    return 0;
  }
  if (!p->languageHandle) return PXL_ERR_BAD_CALL;
  return p->languageHandle->register_hook(p->languageHandle, 3, name, object);
}

void* parser_get_component(sPxlParser* p, const char* name) {
  if (!p || !name) return nullptr;
  if (void** slot = component_slot(p, name)) return *slot;
  // Absent from the slot table, so the running parse can be read by name but not overwritten
  // through parser_register_component.
  if (std::strcmp(name, "opInfo") == 0) return p->opInfo;
  if (!p->languageHandle) return nullptr;
  return p->languageHandle->get_hook(p->languageHandle, 3, name);
}

// The function arrives as a generic pxl_fn and is cast to the type that belongs to the name, so it
// must really have that signature.
pxl_status parser_register_notify(sPxlParser* p, const char* name, pxl_fn fn, intptr_t user) {
  if (!p || !name) return PXL_ERR_BAD_CALL;
  if (std::strcmp(name, "PMTNotify") == 0) {
    p->PMTNotify = reinterpret_cast<pxl_pmt_notify_fn>(fn);
    p->pmt_user = user;
    return 0;
  }
  if (std::strcmp(name, "DCASNotify") == 0) {
    p->DCASNotify = reinterpret_cast<pxl_dcas_notify_fn>(fn);
    p->dcas_user = user;
    return 0;
  }
  return PXL_ERR_BAD_CALL;
}

pxl_fn parser_get_notify(sPxlParser* p, const char* name, intptr_t* user) {
  if (!p || !name) return nullptr;
  if (std::strcmp(name, "PMTNotify") == 0) {
    if (user) *user = p->pmt_user;
    return reinterpret_cast<pxl_fn>(p->PMTNotify);
  }
  if (std::strcmp(name, "DCASNotify") == 0) {
    if (user) *user = p->dcas_user;
    return reinterpret_cast<pxl_fn>(p->DCASNotify);
  }
  return nullptr;
}

pxl_status parser_set_buffer_size(sPxlParser* p, uint32_t size) {
  if (!p) return PXL_ERR_BAD_CALL;
  // The running parse lives in the buffer: it cannot be replaced under it.
  if (p->opInfo) return PXL_ERR_BAD_CALL;
  // The old buffer goes before the new one is requested. A failed allocation or a size of 0
  // therefore leaves the parser with no buffer at all.
  pxl_free(p->memmgr, p->buffer);
  p->buffer = nullptr;
  p->buffer_size = 0;
  if (size == 0) return PXL_ERR_NO_MEMORY;
  p->buffer = static_cast<uint8_t*>(pxl_alloc(p->memmgr, size));
  if (!p->buffer) return PXL_ERR_NO_MEMORY;
  p->buffer_size = size;
  return 0;
}

uint32_t parser_get_buffer_size(sPxlParser* p) { return p ? p->buffer_size : 0; }

// Memory comes from the arena of the running parse, so outside a parse the result is null.
void* parser_allocate(sPxlParser* p, uint32_t size) {
  if (!p || !p->opInfo || !p->opInfo->arena) return nullptr;
  return pxl_arena_alloc(p->opInfo->arena, size);
}

}  // namespace

sPxlParser* pxl_create_parser(pxl_memmgr* memmgr, uint32_t buffer_size) {
  if (!memmgr) return nullptr;
  auto* p = static_cast<sPxlParser*>(pxl_alloc(memmgr, sizeof(sPxlParser)));
  if (!p) return nullptr;
  // A size of 0 creates a parser without a buffer; parser_set_buffer_size can supply one later.
  if (buffer_size) {
    p->buffer = static_cast<uint8_t*>(pxl_alloc(memmgr, buffer_size));
    if (!p->buffer) {
      pxl_free(memmgr, p);
      return nullptr;
    }
    p->buffer_size = buffer_size;
  }
  p->version = parser_version;
  p->destroy = parser_destroy;
  for (auto& s : p->reserved2) s = pxl_reserved_op;
  p->register_component = parser_register_component;
  p->get_component = parser_get_component;
  p->register_notify = parser_register_notify;
  p->get_notify = parser_get_notify;
  p->process = pxl_process;
  p->set_buffer_size = parser_set_buffer_size;
  p->get_buffer_size = parser_get_buffer_size;
  p->allocate = parser_allocate;
  for (auto& s : p->reserved14) s = pxl_reserved_op;
  p->memmgr = memmgr;
  p->execute = DispatchParsedUnit;
  return p;
}

// Passing null puts the default step, DispatchParsedUnit, back.
void pxl_set_execute_step(sPxlParser* parser, pxl_execute_fn execute) {
  if (parser) parser->execute = execute ? execute : DispatchParsedUnit;
}
