#include "remote/lang/pxl_tables.h"

int pxl_keyword_compare(const char* m, int length, const char* k) {
  const char* p = k;
  bool may_cross = true;
  int i = 0;
  for (;;) {
    if (i == length) return *p == '\0' ? 0 : 1;
    auto kc = static_cast<unsigned char>(*p);
    auto mc = static_cast<unsigned char>(m[i]);
    if (kc < mc) {
      if (kc == 0 && may_cross) {
        ++p;  // over the end of the short form into the rest of the long form
        may_cross = false;
        continue;
      }
      return -1;
    }
    if (mc < kc) return 1;
    ++i;
    ++p;
  }
}

const sKeywordEntry* pxl_find_keyword(const sKeywordTable* t, const char* m, int length) {
  if (!t || !t->entries) return nullptr;
  int lo = 0, hi = static_cast<int>(t->count) - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = pxl_keyword_compare(m, length, t->entries[mid].keyword);
    if (c == 0) return &t->entries[mid];
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  // A short form can sort apart from its long form ("EBIT" of EBITs lies before EBITPhase, which
  // lies before "EBITS"): no single order serves both, so a miss is confirmed entry by entry.
  for (uint16_t i = 0; i < t->count; ++i)
    if (pxl_keyword_compare(m, length, t->entries[i].keyword) == 0) return &t->entries[i];
  return nullptr;
}

int32_t pxl_language_version(const sCmdLanguage* l) {
  return static_cast<int32_t>(l->version_value);
}
pxl_status pxl_static_destroy(const sCmdLanguage*) { return -78; }
