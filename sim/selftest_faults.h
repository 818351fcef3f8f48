// Faults planted in the simulated board for the instrument's self test, through sim-control's
// "fault" request:
//   fault fans <mask>              the fan register (0x54): bit k set, fan k stopped (0-4); on
//                                  the Tolvi board one stopped fan raises the one-fan warning,
//                                  more the fan failure
//   fault reference                the Tolvi board's external 10 MHz reference is lost (a clock
//                                  fault while it was taken)
//   fault pellow link              the Tolvi board's Pellow chips' serial link is broken (no
//                                  write reaches a chip)
//   fault pellow echo              the Pellow chips echo a wrong value after each write
//   fault temp <sensor> <celsius>  temperature sensor 0-4 reads the given temperature
//   fault testdac chN bent         input N's test DAC bends 0.3 V down above mid-code
//   fault testdac chN stuck        input N's test DAC stays at mid-code whatever it is given
//   fault gain4db chN              input N's 4 dB gain stage stays on whatever it is told
//   fault input chN low            input N's trigger comparators see it stuck low
//   fault bist chN <mask>          input N's converter finds these bad bits (17-bit mask) in
//                                  bank 0 of memory group 0 in its memory tests
//   fault port chN <bit>           output bit 0-7 of input N's converter reads 1 on its own
//                                  dumps (a stuck line of its output ports)
//   fault ram chN <bit>            data bit 0-7 of the acquisition RAM of input N's memory
//                                  controller reads 1 (test data and RAM-port reads)
//   fault decay chN <bit>          data bit 0-7 of the acquisition RAM of input N's memory
//                                  controller reads 0 once its record has been held 50 s
//                                  (test data and RAM-port reads; a new record renews it)
//   fault addr chN <line> <line>   byte address lines 2-31 of the acquisition RAM of input N's
//                                  memory controller are shorted together (RAM-port accesses)
//   fault logic <reg> <bit>        bit 0-7 of logic-trigger register 0-63 reads 1 on its own
//   fault vram <bit>               data bit 0-15 of the display's video RAM bank A reads 1
//   fault timer                    the display board's timer never counts
//   fault interp                   the timebase interpolator's counts stand still (every capture
//                                  reads the same)
//   fault clear                    every fan turns (the external reference and the Pellow
//                                  link back on the Tolvi board), every sensor back at its
//                                  reading before,
//                                  the acquisition RAM sound (data and address lines, no
//                                  decay), the logic trigger's registers sound,
//                                  every input back at the errors of its profile, no bad
//                                  converter memory bits, the display
//                                  board's RAM and timer sound, the interpolator counting
#pragma once
#include <string>
#include <vector>

namespace sim {

class ScopeDevice;

inline constexpr uint32_t kFanRegister = 0x54;
inline constexpr int32_t kFans = 5;

// The reply line: "ok ..." or "error ...".
std::string HandleFaultRequest(ScopeDevice& device, const std::vector<std::string>& words);

}  // namespace sim
