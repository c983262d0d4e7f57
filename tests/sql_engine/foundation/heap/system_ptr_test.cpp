// A heap object that owns a system-memory object through SystemPtr keeps it
// intact when compaction moves the heap object, and releases it on every
// path (destruction, reset, move).
#include <gtest/gtest.h>

#include <string>

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/heap/heap_object.h"
#include "sql_engine/foundation/heap/system_ptr.h"

namespace lomasql {
namespace {

int g_alive = 0;

struct Counted {
  explicit Counted(std::string t) : text(std::move(t)) { ++g_alive; }
  ~Counted() { --g_alive; }
  std::string text;  // short-string storage points into the object itself
};

struct Holder : HeapObject {
  SystemPtr<Counted> owned;
};

Holder* g_holder = nullptr;  // kept current by a hook, as the engine's roots are
void relocateHolder() { Heap::hpRelocate(&g_holder); }

TEST(SystemPtr, OwnedObjectSurvivesCompactionAndIsReleasedOnEveryPath) {
  static ClsInitializer hook(relocateHolder);
  auto* garbage = new Holder();  // freed below, so compaction moves the next one
  g_holder = new Holder();
  g_holder->owned.emplace("short");
  delete garbage;
  const Holder* before = g_holder;
  Heap::hpCompact();
  EXPECT_NE(g_holder, before);
  Holder* holder = g_holder;
  EXPECT_EQ(holder->owned->text, "short");
  holder->owned.emplace("second");  // the first is deleted
  EXPECT_EQ(g_alive, 1);
  SystemPtr<Counted> moved(std::move(holder->owned));
  EXPECT_FALSE(holder->owned);
  EXPECT_EQ(moved->text, "second");
  holder->owned = std::move(moved);
  delete holder;
  EXPECT_EQ(g_alive, 0);
  SystemPtr<Counted> kept(new Counted("x"));
  delete kept.release();
  EXPECT_EQ(g_alive, 0);
}

}  // namespace
}  // namespace lomasql
