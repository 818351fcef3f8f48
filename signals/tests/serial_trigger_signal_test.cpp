// The serial trigger signal (id 55): a signal of its own class on a data-only buffer manager
// over its own block, whose manager can be replaced with the old one let go exactly once.
#include "signals/serial_trigger_signal.h"

#include <gtest/gtest.h>

#include "signals/memory_installer.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace serial_trigger_signal_test {

class SerialTriggerSignal : public ::testing::Test {
 protected:
  void SetUp() override { EnsureSignalMgr(sSignalMgrConfig()); }
  void TearDown() override { DeleteSignalMgr(); }
};

TEST_F(SerialTriggerSignal, IsTheLastSignalOnItsOwnBlock) {
  cScopeSignal* s = g_pSignalMgr->Signal(kSerialTriggerSignal);
  ASSERT_NE(s, nullptr);
  EXPECT_NE(dynamic_cast<cSerialTriggerSignal*>(s), nullptr);
  EXPECT_NE(dynamic_cast<cAnalogSignal*>(s), nullptr);
  EXPECT_EQ(s->GetId(), kSerialTriggerSignal);
  cSignalBufferMgr* mgr = s->GetBufferMgr();
  ASSERT_NE(mgr, nullptr);
  EXPECT_NE(dynamic_cast<cDataOnlySignalBufferMgr*>(mgr), nullptr);
  EXPECT_EQ(mgr->Owner(), s);
  EXPECT_NE(s->GetWindowSig(0), nullptr);
}

TEST_F(SerialTriggerSignal, ANewManagerReplacesTheOldOneWhichIsLetGoOnce) {
  cScopeSignal* s = g_pSignalMgr->Signal(kSerialTriggerSignal);
  ASSERT_NE(s, nullptr);
  cBufferHolder* old = s->GetBufferHolder();
  ASSERT_NE(old, nullptr);
  const int32_t uses = old->UseCount();
  old->AddUser();  // keeps the old holder alive to see how often it is let go
  cSignalBufferMgr* oldMgr = old->Mgr();
  s->CreateBufferMgr(g_pSignalMgr->Installer());
  cBufferHolder* fresh = s->GetBufferHolder();
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, old);
  EXPECT_NE(s->GetBufferMgr(), oldMgr);
  EXPECT_NE(dynamic_cast<cDataOnlySignalBufferMgr*>(s->GetBufferMgr()), nullptr);
  EXPECT_EQ(fresh->UseCount(), 1);
  EXPECT_EQ(old->UseCount(), uses);  // one reference dropped, ours remains
  // The new manager serves the same block; the window states are there.
  EXPECT_EQ(s->GetBufferMgr()->GetTypedBuffer(2), g_pSignalMgr->Installer()->Region(0, 55));
  EXPECT_NE(s->GetWindowSig(0), nullptr);
  old->Release();  // the last reference: the old manager goes now (the sanitizer checks once)
  // Replacing again, and deleting the manager, free everything exactly once.
  s->CreateBufferMgr(g_pSignalMgr->Installer());
  EXPECT_EQ(s->GetBufferHolder()->UseCount(), 1);
}

}  // namespace serial_trigger_signal_test
