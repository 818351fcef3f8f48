// How a wait for the board passes. A real board runs in its own time and the waiter waits it
// out. A board whose clock is its own (the simulated one, installed by the application) may let
// the time pass at once when the waiter asks: the waits that ask are those that only let the
// board start up, its chips settle or finish a self test, where nothing on the host watches the
// time go by.
#pragma once
#include <cstdint>
#include <memory>

class cBoardClockNeighbours {
 public:
  virtual ~cBoardClockNeighbours() = default;
  // The counter's running time ends now: the timer it is armed for expires (its interrupt comes
  // as when it runs out). By default nothing: the counter runs down in its own time.
  virtual void RunCounterOut() {}
  // The host leaves the board alone for `ms` so that it runs on (its tick counter advances). By
  // default a sleep of that long.
  virtual void LeaveAlone(uint32_t ms);
};

cBoardClockNeighbours& BoardClockNeighbours();                                   // never null
void InstallBoardClockNeighbours(std::unique_ptr<cBoardClockNeighbours> impl);  // null: defaults
