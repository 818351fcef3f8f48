// How the self test leaves the board alone for a while (the acquisition memory's persistence
// waits). By default the self-test thread waits that long on the timer service; a board with a
// clock of its own (the simulated one, installed by the application) lets the time pass on that
// clock at once instead, so that its memory ages by the wait without anyone waiting.
#pragma once
#include <memory>

namespace Velmar {

class cVelmarBoardTime {
 public:
  virtual ~cVelmarBoardTime() = default;
  virtual void LetPass(double seconds);
};

cVelmarBoardTime& VelmarBoardTime();                                   // never null
void InstallVelmarBoardTime(std::unique_ptr<cVelmarBoardTime> impl);  // null: defaults

}  // namespace Velmar
