// How a wait on the board's timer counter passes. A real board's counter runs down in its own
// time and the waiter waits it out. A board whose clock is its own (the simulated one, installed
// by the application) may run the counter out at once when the waiter asks: the waits that ask
// are those that only let the board's chips settle or finish a self test, where nothing on the
// host or the board watches the time go by.
#pragma once
#include <memory>

class cBoardClockNeighbours {
 public:
  virtual ~cBoardClockNeighbours() = default;
  // The counter's running time ends now: the timer it is armed for expires (its interrupt comes
  // as when it runs out). By default nothing: the counter runs down in its own time.
  virtual void RunCounterOut() {}
};

cBoardClockNeighbours& BoardClockNeighbours();                                   // never null
void InstallBoardClockNeighbours(std::unique_ptr<cBoardClockNeighbours> impl);  // null: defaults
