/*
 * Passes each report on to a table of other reporters and tells the caller whether one of them
 * returned nonzero. The creator allocates the record and its slot table from one memory manager
 * and fills in the function pointers; set_slot then puts reporters in place, and reports visit the
 * filled slots in index order. The variadic entries pack their arguments and hand over to the
 * va_list ones.
 */
#include "remote/lang/pxl_memmgr.h"
#include "remote/lang/pxl_reporter.h"

namespace {

sPxlTeeReporter* PxlTeeSelf(sPxlReporterBase* r) { return static_cast<sPxlTeeReporter*>(r); }

int32_t tee_version(sPxlReporterBase*) { return 310; }

// The table goes before the record, which holds the pointer to it; the reporters in the slots are
// not destroyed.
void tee_destroy(sPxlReporterBase* r) {
  sPxlTeeReporter* t = PxlTeeSelf(r);
  pxl_memmgr* m = t->memmgr;
  pxl_free(m, t->slots);
  pxl_free(m, t);
}

// A nonzero answer does not stop the loop: later slots still get the code, and the answers fold
// into 0 or 1.
int32_t tee_report(sPxlReporterBase* r, int16_t code) {
  sPxlTeeReporter* t = PxlTeeSelf(r);
  int32_t any = 0;
  for (int32_t i = 0; i < t->slot_count; ++i)
    if (sPxlReporterBase* s = t->slots[i]) any |= s->report(s, code) ? 1 : 0;
  return any;
}

int32_t tee_vreport(sPxlReporterBase* r, int16_t code, const char* format, va_list args) {
  sPxlTeeReporter* t = PxlTeeSelf(r);
  int32_t any = 0;
  for (int32_t i = 0; i < t->slot_count; ++i) {
    if (sPxlReporterBase* s = t->slots[i]) {
      va_list copy;
      // A callee uses up the va_list it is given, so each slot reads the arguments from a fresh
      // copy.
      va_copy(copy, args);
      any |= s->vreport(s, code, format, copy) ? 1 : 0;
      va_end(copy);
    }
  }
  return any;
}

int32_t tee_reportf(sPxlReporterBase* r, int16_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t result = tee_vreport(r, code, format, args);
  va_end(args);
  return result;
}

int32_t tee_vreport_catalog(sPxlReporterBase* r, int16_t code, int32_t catalog, va_list args) {
  sPxlTeeReporter* t = PxlTeeSelf(r);
  int32_t any = 0;
  for (int32_t i = 0; i < t->slot_count; ++i) {
    if (sPxlReporterBase* s = t->slots[i]) {
      va_list copy;
      va_copy(copy, args);
      any |= s->vreportCatalog(s, code, catalog, copy) ? 1 : 0;
      va_end(copy);
    }
  }
  return any;
}

int32_t tee_report_catalogf(sPxlReporterBase* r, int16_t code, int32_t catalog, ...) {
  va_list args;
  va_start(args, catalog);
  int32_t result = tee_vreport_catalog(r, code, catalog, args);
  va_end(args);
  return result;
}

int32_t tee_set_slot(sPxlTeeReporter* t, int32_t index, sPxlReporterBase* reporter) {
  // An index outside 0 to slot_count - 1 gives 1 and changes nothing; a null reporter empties the
  // slot.
  if (index < 0 || index >= t->slot_count) return 1;
  t->slots[index] = reporter;
  return 0;
}

}  // namespace

sPxlTeeReporter* pxl_create_tee_reporter(pxl_memmgr* memmgr, int32_t slot_count) {
  if (!memmgr || slot_count < 0) return nullptr;
  auto* t = static_cast<sPxlTeeReporter*>(pxl_alloc(memmgr, sizeof(sPxlTeeReporter)));
  if (!t) return nullptr;
  if (slot_count > 0) {
    // Zeroed, because the report loops take a null slot as empty.
    t->slots = static_cast<sPxlReporterBase**>(
        memmgr->allocate_zeroed(memmgr, static_cast<size_t>(slot_count), sizeof(void*)));
    if (!t->slots) {
      pxl_free(memmgr, t);
      return nullptr;
    }
  }
  t->version = tee_version;
  t->destroy = tee_destroy;
  for (auto& r : t->reserved2) r = pxl_reserved_op;
  t->report = tee_report;
  t->reportf = tee_reportf;
  t->vreport = tee_vreport;
  t->reportCatalogf = tee_report_catalogf;
  t->vreportCatalog = tee_vreport_catalog;
  t->set_slot = tee_set_slot;
  for (auto& r : t->reserved12) r = pxl_reserved_op;
  t->memmgr = memmgr;
  t->slot_count = slot_count;
  return t;
}
