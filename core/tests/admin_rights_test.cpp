/*
 * Checks a scope object that gives administrator rights to the thread that opens it. The tests
 * open, nest and end scopes, some of them on a helper thread, and then read the calling thread's
 * rights and scope count beside the totals for the process. Those values are static, so a scope
 * left open by one test would show up in the next.
 */
#include "core/admin_rights.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/os/sync.h"
#include "platform/os/sysinfo.h"
#include "platform/os/thread.h"
#include "testing/temp_root.h"

namespace {

using vantor::testing::TempRootTest;

class AdminRightsTest : public TempRootTest {
 protected:
  // The last test switches the administrator state off again for itself, before it opens its
  // scope.
  void SetUp() override { plat::sysinfo::SetCurrentUserAdmin(true); }
};

TEST_F(AdminRightsTest, NestedScopesTakeTheRightsOnceAndGiveThemBackAtTheLast) {
  // Elevations() keeps counting across tests in one process, so only the difference from this
  // value means anything.
  const int before = cAdminRightsScope::Elevations();
  EXPECT_FALSE(cAdminRightsScope::ThreadHasRights());
  {
    cAdminRightsScope outer;
    EXPECT_TRUE(outer.IsAlreadyAdmin());
    EXPECT_TRUE(cAdminRightsScope::ThreadHasRights());
    {
      cAdminRightsScope inner;
      EXPECT_FALSE(inner.IsAlreadyAdmin());  // found the thread inside a scope: did nothing
      EXPECT_EQ(cAdminRightsScope::ThreadScopes(), 2);
      EXPECT_EQ(cAdminRightsScope::OpenScopes(), 2);
    }
    EXPECT_TRUE(cAdminRightsScope::ThreadHasRights());  // only the last one gives them back
  }
  EXPECT_FALSE(cAdminRightsScope::ThreadHasRights());
  EXPECT_EQ(cAdminRightsScope::OpenScopes(), 0);
  EXPECT_EQ(cAdminRightsScope::Elevations(), before + 1);
}

TEST_F(AdminRightsTest, EachThreadHasItsOwnScopes) {
  cAdminRightsScope mine;
  bool otherHadRightsBefore = true, otherHadRights = false, otherAlreadyAdmin = false;
  auto t = plat::Thread::Create([&] {
    otherHadRightsBefore = cAdminRightsScope::ThreadHasRights();
    cAdminRightsScope theirs;  // a first scope on this thread, though the process has one open
    otherAlreadyAdmin = theirs.IsAlreadyAdmin();
    otherHadRights = cAdminRightsScope::ThreadHasRights();
    return DWORD{0};
  });
  // The helper writes the captured flags by reference; they may be read only after the join.
  ASSERT_TRUE(t->Join());
  EXPECT_FALSE(otherHadRightsBefore);
  EXPECT_TRUE(otherAlreadyAdmin);
  EXPECT_TRUE(otherHadRights);
  EXPECT_TRUE(cAdminRightsScope::ThreadHasRights());  // the other thread's end took nothing here
  EXPECT_EQ(cAdminRightsScope::OpenScopes(), 1);
}

TEST_F(AdminRightsTest, ScopeEndedOnAnotherThreadReleasesItsOwnThread) {
  // Held on the heap so that the helper can run the destructor, while the checks below run on the
  // thread that opened the scope.
  auto scope = std::make_unique<cAdminRightsScope>();
  auto t = plat::Thread::Create([&] {
    scope.reset();
    return DWORD{0};
  });
  ASSERT_TRUE(t->Join());
  EXPECT_FALSE(cAdminRightsScope::ThreadHasRights());
  EXPECT_EQ(cAdminRightsScope::ThreadScopes(), 0);
}

TEST_F(AdminRightsTest, WithoutAdministratorTheScopeStaysOpenWithoutRights) {
  plat::sysinfo::SetCurrentUserAdmin(false);
  EXPECT_FALSE(IsCurrentUserAdmin());
  cAdminRightsScope scope;
  EXPECT_FALSE(scope.IsAlreadyAdmin());
  EXPECT_FALSE(cAdminRightsScope::ThreadHasRights());
  // The scope counts as open although it brought no rights, so a scope count above zero does not
  // prove that the thread has them.
  EXPECT_EQ(cAdminRightsScope::ThreadScopes(), 1);
}

}  // namespace
