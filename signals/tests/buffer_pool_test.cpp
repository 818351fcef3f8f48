#include "signals/buffer_pool.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/system_action.h"
#include "signals/buffer_mgr.h"
#include "platform/os/sync.h"
#include "platform/ui/queue_snapshot.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace buffer_pool_test {

// A view window on this thread: the actions the pool posts wait in its queue.
HWND MakeView() {
  WNDCLASS probe;
  if (!ui::GetClassInfo("PoolTestView", &probe)) {
    WNDCLASS wc;
    wc.lpfnWndProc = ui::DefWindowProc;
    wc.lpszClassName = "PoolTestView";
    ui::RegisterClass(wc);
  }
  return ui::CreateWindowEx(0, "PoolTestView", "view", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                            nullptr, nullptr);
}

std::vector<WPARAM> PostedActions() {
  std::vector<WPARAM> codes;
  for (const MSG& m : ui::inspect::Queue(plat::CurrentThreadId()).posted)
    if (m.message == kSystemActionMessage) codes.push_back(m.wParam);
  return codes;
}

class BufferPoolTest : public testing::Test {
 protected:
  void SetUp() override {
    SetSystemActionWindow(MakeView());
    ClearFailedAllocationSet();
  }
  void TearDown() override {
    SetSystemActionWindow(nullptr);
    DeleteBufferPool();
  }
};

TEST_F(BufferPoolTest, CountedBytesStayWithinTheLimit) {
  cBufferPool* pool = GetBufferPool();
  EXPECT_EQ(pool, GetBufferPool());
  EXPECT_EQ(pool->Limit(), 0x8100000);
  pool->SetLimit(1000);
  uint8_t* a = pool->Allocate(600, true, 44);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[599], 0);
  EXPECT_EQ(pool->Used(), 600);
  // Over the limit: refused although memory is there, the owner marked, action 452 posted.
  EXPECT_EQ(pool->Allocate(401, true, 45), nullptr);
  EXPECT_TRUE(GetFailedAllocationSet().Contains(45));
  EXPECT_EQ(PostedActions(), std::vector<WPARAM>{452});
  // Uncounted blocks never fail on the limit and do not count.
  uint8_t* b = pool->Allocate(5000, false, 46);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pool->Used(), 600);
  uint8_t* c = pool->Allocate(400, true, 47);  // exactly up to the limit
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(pool->Used(), 1000);
  // Freeing gives the counted bytes back; unknown addresses are ignored.
  pool->Free(a);
  int32_t stranger = 0;
  pool->Free(&stranger);
  pool->Free(nullptr);
  EXPECT_EQ(pool->Used(), 400);
  EXPECT_EQ(pool->BlockCount(), 2u);
  pool->Clear();
  EXPECT_EQ(pool->Used(), 0);
  EXPECT_EQ(pool->BlockCount(), 0u);
  // An owner of -1 is not marked.
  ClearFailedAllocationSet();
  EXPECT_EQ(pool->Allocate(2000, true, -1), nullptr);
  EXPECT_TRUE(GetFailedAllocationSet().IsEmpty());
}

TEST_F(BufferPoolTest, NothingToAllocate) {
  EXPECT_EQ(GetBufferPool()->Allocate(0, true, 51), nullptr);
  EXPECT_EQ(GetBufferPool()->Allocate(-8, false, 51), nullptr);
  EXPECT_EQ(GetBufferPool()->BlockCount(), 0u);
}

TEST_F(BufferPoolTest, LimitFromTheFunctionDepth) {
  SetBufferPoolLimitForDepth(16777216, 0);
  EXPECT_EQ(GetBufferPool()->Limit(), 8LL * 16777216 + 4096);
  SetBufferPoolLimitForDepth(16777216, 1);
  EXPECT_EQ(GetBufferPool()->Limit(), 12LL * 16777216 + 4096);
  SetBufferPoolLimit(0);  // the acquisition interface's depth
  EXPECT_EQ(GetBufferPool()->Limit(), 8LL * g_BufferMgrSettings.maxFunctionDepth + 4096);
}

}  // namespace buffer_pool_test
