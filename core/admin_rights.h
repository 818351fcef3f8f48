// Administrator rights for writing machine-wide settings and controlling services.
//
// Whether the instrument's user has them is state of the platform layer, fixed by how the
// instrument is deployed; no account is logged on and no credential exists anywhere. An
// elevated-rights scope marks the code that needs the rights: scopes nest and count per thread
// (a thread's first scope takes the rights as the layer grants them, its last one gives them
// back), under one lock for the whole process.
#pragma once
#include <cstdint>

// True when the instrument's user counts as an administrator.
bool IsCurrentUserAdmin();

class cAdminRightsScope {
 public:
  cAdminRightsScope();
  ~cAdminRightsScope();
  cAdminRightsScope(const cAdminRightsScope&) = delete;
  cAdminRightsScope& operator=(const cAdminRightsScope&) = delete;

  // Set when this scope was the thread's first and found the user to be an administrator.
  bool IsAlreadyAdmin() const { return alreadyAdmin_; }

  // True while the calling thread is inside a scope that took administrator rights.
  static bool ThreadHasRights();
  // Scopes open on the calling thread, and in the whole process.
  static int ThreadScopes();
  static int OpenScopes();
  // How many times a thread's first scope took the rights since the program started (each
  // nesting counts once).
  static int Elevations();

 private:
  bool alreadyAdmin_ = false;
  uint64_t thread_;  // the thread that opened the scope
};
