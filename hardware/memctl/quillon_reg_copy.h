// Copying one chip's block to another: a register takes the other's shadow, a bit field the
// other's value (each one write, so the chip sees what a copy changes).
#pragma once

#include "acquisition/hw_reg.h"

template <class T>
void CopyRegister(cHwRegNoRd<T>* to, const cHwRegNoRd<T>* from) {
  to->Write(from->GetShadow());
}
template <class T>
void CopyRegister(cLatchBits<T>* to, const cLatchBits<T>* from) {
  to->Write(from->GetValue());
}
