// The GPIB card driver as the Plug and Play manager binds it.
#include "drivers/portix/gpib_card.h"

namespace portix {

kfw::sDriverEntry GpibDriverEntry() {
  kfw::sDriverEntry entry;
  entry.name = "Portix";
  entry.hardwareIds = {kHardwareIdPlx, kHardwareIdIdRom};
  entry.addDevice = [](const kfw::sPhysicalDevice& device, uint32_t unit,
                       kfw::sAddedDevice* out) {
    std::unique_ptr<GpibCard> card;
    NTSTATUS s = GpibCard::AddDevice(device.pdo, device.hardwareId, unit, &card);
    if (!kfw::NT_SUCCESS(s)) return s;
    out->top = card.get();
    out->owned = std::move(card);
    return s;
  };
  return entry;
}

}  // namespace portix
