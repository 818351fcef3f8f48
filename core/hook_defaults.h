// Tables of routines that neighbouring subsystems install: an entry they left unset takes the
// table's default, so a caller never meets a null entry.
#pragma once

template <typename F>
inline void FillUnset(F& entry, F fallback) {
  if (!entry) entry = fallback;
}
