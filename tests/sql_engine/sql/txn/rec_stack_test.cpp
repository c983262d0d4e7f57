// The index search's stack of record-number sets.
#include <gtest/gtest.h>

#include "sql_engine/foundation/text/hash_adr_tab.h"
#include "sql_engine/sql/txn/sql_rec_stack.h"
#include "tests/sql_engine/sql/txn/txn_fixture.h"

namespace lomasql {
namespace {

TEST(RecordSetStack, PopsInReverseOrderAndLeavesItemsToTheCallerWhileKeeping) {
  txn_test::initialize();
  auto* stack = new SQLRecStack(1);
  auto* a = new HashAdrTab(11);
  auto* b = new HashAdrTab(11);
  stack->push(a);
  stack->push(b);
  EXPECT_EQ(stack->top(), b);
  EXPECT_EQ(stack->pop(), 1);
  EXPECT_EQ(stack->top(), a);
  EXPECT_EQ(stack->pop(), 1);
  EXPECT_EQ(stack->top(), nullptr);
  EXPECT_EQ(stack->pop(), 0);
  delete a;  // the stack kept its hands off both
  delete b;
  // Emptying with the flag clear deletes the items (leak detection checks).
  stack->push(new HashAdrTab(11));
  stack->push(nullptr);
  stack->setOwnsItems(true);
  stack->clear();
  stack->setOwnsItems(false);
  EXPECT_EQ(stack->count(), 0);
  delete stack;
}

}  // namespace
}  // namespace lomasql
