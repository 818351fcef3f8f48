#include "core/signal_categories.h"

#include <gtest/gtest.h>

namespace {

// The category of every id at the edges of its range, and of the ids that have none of their own.
TEST(SignalCategories, EachIdRangeHasItsCategory) {
  struct Case {
    int32_t id, category;
  } cases[] = {
      {0, kCategoryAnalog},     {3, kCategoryAnalog},      {4, kCategoryDigital},
      {35, kCategoryDigital},   {36, kCategoryBus},        {39, kCategoryBus},
      {40, kCategoryMemory},    {43, kCategoryMemory},     {44, kCategoryFunction},
      {51, kCategoryFunction},  {52, kCategoryHistogram},  {53, kCategoryDatabase},
      {54, kCategoryBus},       {55, kCategoryBus},        {56, kCategoryBus},
      {-1, kCategoryBus},       {127, kCategoryBus},
  };
  for (const Case& c : cases) EXPECT_EQ(SignalCategoryOfId(c.id), c.category) << c.id;
}

}  // namespace
