// What the Velmar acquisition interface needs of the family's self test above it
// (families/velmar/selftest): making and deleting the self-test objects and the front-panel test
// state. The application installs the implementation; until then there is no self test.
#pragma once
#include <memory>

namespace Velmar {

class cVelmarSelfTestHooks {
 public:
  virtual ~cVelmarSelfTestHooks() = default;
  virtual void CreateObjects() {}
  virtual void DeleteObjects() {}
  // Clears the knob and key test's flags and item states.
  virtual void ResetPanelTestState() {}
  // The knob and key test saw a code it does not know.
  virtual bool IsPanelTestDone() { return false; }
};

cVelmarSelfTestHooks& VelmarSelfTestHooks();  // never null
void InstallVelmarSelfTestHooks(std::unique_ptr<cVelmarSelfTestHooks> impl);  // null: defaults

}  // namespace Velmar
