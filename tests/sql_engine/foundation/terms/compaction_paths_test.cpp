// One compaction over every relocation path of the foundation: String,
// Vector with and without item relocation, List, text-keyed tables in modes
// 3 and 1, HashAdrTab in modes 2, 3, 1 and 0, an SQLErr chain, term lists,
// statics re-pointed by a hook, an object in a big block and a peer with its
// handle. The blocks must really move, contents and identities survive,
// tiles go back, the counters hold, and handles stay.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/jni_object.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/hash_adr_tab.h"
#include "sql_engine/foundation/text/list.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/string_table.h"
#include "sql_engine/foundation/text/vector.h"

namespace lomasql {
namespace {

class Named : public SQLTerm {
 public:
  explicit Named(int id) : id_(id) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "name-%d", id);
    name_.assignText(buf);
  }
  void relocate() override { name_.relocate(); }  // embedded member
  int id() const { return id_; }
  const char* name() const { return name_.text(); }

 private:
  int id_;
  String name_;
};

class NamedList : public List {
 public:
  NamedList() : List(deleteObjects) {}
  ~NamedList() override { clear(); }
  int deleteItem(HeapObject** cell) override {
    SQLTerm::release(static_cast<Named*>(*cell));
    *cell = nullptr;
    return 1;
  }
};

// Lives in a big block: asked to relocate, never moved.
class BigRecord : public HeapObject {
 public:
  explicit BigRecord(Named* n) : named_(n), label_("big record") { std::memset(pad_, 'p', sizeof pad_); }
  ~BigRecord() override { SQLTerm::release(named_); }
  void relocate() override {
    Heap::hpRelocate(&named_);
    label_.relocate();
  }
  Named* named() const { return named_; }
  const char* label() const { return label_.text(); }

 private:
  Named* named_;
  String label_;
  char pad_[300];
};

class Peer : public JNIObject {
 public:
  Peer() : note_("peer note") {}
  void relocate() override { note_.relocate(); }
  JNIObject* asOtherPeer() override { return this; }
  const char* note() const { return note_.text(); }

 private:
  String note_;
};

// A text-keyed table whose values are numbers (relocation mode 1).
class CountTab : public HashTab {
 public:
  CountTab() : HashTab(50, 0) { setRelocMode(1); }
  ~CountTab() override { clear(); }
  int freeValue(void**) override { return 1; }
};

// The statics a real class would keep, re-pointed by its hook.
struct Roots {
  String* text;
  Vector* objects;   // Named*, items relocated
  Vector* numbers;   // integers, items left alone
  NamedList* list;
  StringTable* names;
  HashAdrTab* byId;    // id -> Named (mode 2)
  HashAdrTab* bySelf;  // address -> the object itself (mode 3)
  HashAdrTab* plain;   // id -> integer (mode 0)
  HashAdrTab* keysOnly;  // address -> integer (mode 1)
  CountTab* counts;    // text -> integer (mode 1)
  SQLErr* errors;
  SQLTerms* ordered;   // insertUnique list
  BigRecord* big;
  Peer* peer;
} g;

void relocateRoots() {
  Heap::hpRelocate(&g.text);
  Heap::hpRelocate(&g.objects);
  Heap::hpRelocate(&g.numbers);
  Heap::hpRelocate(&g.list);
  Heap::hpRelocate(&g.names);
  Heap::hpRelocate(&g.byId);
  Heap::hpRelocate(&g.bySelf);
  Heap::hpRelocate(&g.plain);
  Heap::hpRelocate(&g.keysOnly);
  Heap::hpRelocate(&g.counts);
  Heap::hpRelocate(&g.errors);
  Heap::hpRelocate(&g.ordered);
  Heap::hpRelocate(&g.big);
  Heap::hpRelocate(&g.peer);
}

void* num(uintptr_t n) { return reinterpret_cast<void*>(n); }

TEST(CompactionPaths, EveryRelocationPathSurvivesACompaction) {
  foundationInitialize();
  static ClsInitializer hook(relocateRoots);
  Heap::hpCompact();
  const uint32_t tilesAtStart = Heap::tileCount();
  const int kCount = 60;

  std::vector<void*> garbage;
  auto litter = [&garbage](int n) {
    for (int i = 0; i < n; ++i) garbage.push_back(Heap::hpNew(16 + (i % 7) * 24));
  };
  litter(2000);
  g.text = new String("the quick brown fox");
  g.objects = new Vector(keepObjects, 2);
  g.numbers = new Vector(keepObjects, 2);
  g.numbers->setRelocateItems(0);
  g.list = new NamedList;
  g.names = new StringTable(100);
  g.byId = new HashAdrTab(10);
  g.byId->setRelocMode(2);
  g.bySelf = new HashAdrTab(10);
  g.bySelf->setRelocMode(3);
  g.plain = new HashAdrTab(10);
  g.keysOnly = new HashAdrTab(10);
  g.keysOnly->setRelocMode(1);
  g.counts = new CountTab;
  g.ordered = new SQLTerms(deleteObjects, 4);
  for (int i = 0; i < kCount; ++i) {
    litter(30);
    Named* n = new Named(i);
    g.objects->append(n);
    g.numbers->append(num(1000 + i));
    g.list->append(n->addRef());
    char key[16], value[16];
    std::snprintf(key, sizeof key, "k%d", i);
    std::snprintf(value, sizeof value, "v%d", i * i);
    g.names->put(key, value);
    g.byId->insert(static_cast<uintptr_t>(i + 1), n);
    g.bySelf->insertSelf(n);
    g.plain->insert(static_cast<uintptr_t>(i + 1), num(7 * i));
    g.keysOnly->insert(reinterpret_cast<uintptr_t>(n), num(i + 1));
    g.counts->insert(key, num(3 * i + 1));
    if (i % 3 == 0) g.ordered->insertUnique(n->addRef());
  }
  g.errors = new SQLErr(-143, "first", "detail", 2, 5);
  g.errors->append(new SQLErr(-131, "second"));
  g.errors->append(new SQLErr(805, "third"));
  Named* fifth = static_cast<Named*>(g.objects->at(5));
  fifth->addRef();
  g.big = new BigRecord(fifth);
  g.peer = new Peer;
  const jint handle = g.peer->handle();
  SQLTerm::release(g.peer);  // Java's reference keeps it

  for (void* p : garbage) Heap::hpDelete(p);
  const uint32_t used = Heap::hpBytesUsed();
  const uint32_t tiles = Heap::tileCount();
  const void* oldText = g.text;
  const void* oldChars = g.text->text();
  const void* oldFirst = g.objects->at(0);
  const void* oldPeer = g.peer;
  const BigRecord* oldBig = g.big;
  const uintptr_t oldSelfKey = reinterpret_cast<uintptr_t>(g.objects->at(7));
  ASSERT_GT(tiles, tilesAtStart + 3);

  jniGc();  // no native call is active: compacts now

  // Counters and tiles.
  EXPECT_EQ(Heap::hpBytesUsed(), used);
  EXPECT_EQ(Heap::hpBytesFree(), 0u);
  EXPECT_LT(Heap::tileCount(), tiles);
  // Blocks moved; the big block did not.
  EXPECT_NE(static_cast<const void*>(g.text), oldText);
  EXPECT_NE(static_cast<const void*>(g.text->text()), oldChars);
  EXPECT_NE(g.objects->at(0), oldFirst);
  EXPECT_NE(static_cast<const void*>(g.peer), oldPeer);
  EXPECT_EQ(g.big, oldBig);

  EXPECT_STREQ(g.text->text(), "the quick brown fox");
  ASSERT_EQ(g.objects->count(), static_cast<uint32_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    Named* n = static_cast<Named*>(g.objects->at(i));
    ASSERT_EQ(n->id(), i);
    EXPECT_EQ(std::string(n->name()), "name-" + std::to_string(i));
    EXPECT_EQ(g.numbers->at(i), num(1000 + i));  // integers untouched
    EXPECT_EQ(g.byId->find(static_cast<uintptr_t>(i + 1)), n);
    EXPECT_EQ(g.bySelf->find(reinterpret_cast<uintptr_t>(n)), n);  // re-keyed
    EXPECT_EQ(g.plain->find(static_cast<uintptr_t>(i + 1)), num(7 * i));
    EXPECT_EQ(g.keysOnly->find(reinterpret_cast<uintptr_t>(n)), num(i + 1));
    char key[16];
    std::snprintf(key, sizeof key, "k%d", i);
    EXPECT_EQ(g.counts->find(key), num(3 * i + 1));
    EXPECT_EQ(std::string(g.names->get(key)), "v" + std::to_string(i * i));
  }
  EXPECT_EQ(g.bySelf->count(), static_cast<uint32_t>(kCount));
  if (g.bySelf->find(oldSelfKey) != nullptr) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g.bySelf->find(oldSelfKey)), oldSelfKey);  // only a live address
  }
  int expect = 0;
  for (HeapObject* o = g.list->first(); !g.list->atEnd(); o = g.list->next(), ++expect) {
    EXPECT_EQ(o, g.objects->at(expect));
  }
  EXPECT_EQ(expect, kCount);
  EXPECT_EQ(g.list->count(), kCount);
  g.list->last();
  EXPECT_EQ(g.list->prev(), g.objects->at(kCount - 2));  // back links re-pointed too

  {
    String form;  // a stack String must not live across a compaction
    g.errors->toString(form);
    EXPECT_STREQ(form.text(), "first detail [-143] at line 2 col 5");
  }
  EXPECT_STREQ(g.errors->next()->text(), "second");
  EXPECT_STREQ(g.errors->next()->next()->text(), "third");

  EXPECT_EQ(g.big->named(), g.objects->at(5));
  EXPECT_STREQ(g.big->label(), "big record");

  // The handle is untouched and finds the moved peer.
  EXPECT_EQ(g.peer->currentHandle(), handle);
  EXPECT_EQ(JNIObject::fromHandle(handle), g.peer);
  EXPECT_STREQ(g.peer->note(), "peer note");

  // The ordered list keeps its order and uniqueness across the move.
  uint32_t before = g.ordered->count();
  Named* third = static_cast<Named*>(g.objects->at(3));
  EXPECT_EQ(g.ordered->insertUnique(third->addRef()), 1);
  EXPECT_EQ(g.ordered->count(), before);
  for (uint32_t i = 1; i < g.ordered->count(); ++i) {
    EXPECT_LT(g.ordered->at(i - 1)->serial(), g.ordered->at(i)->serial());
  }
  Named* late = new Named(999);
  EXPECT_EQ(g.ordered->insertUnique(late), static_cast<int32_t>(before));

  // Everything can still be released without a trace.
  JNIObject::release(handle);
  delete g.big;
  delete g.errors;
  SQLTerm::release(g.ordered);
  delete g.plain;
  delete g.keysOnly;
  delete g.counts;
  delete g.bySelf;
  delete g.byId;
  delete g.names;
  delete g.list;
  for (uint32_t i = 0; i < g.objects->count(); ++i) SQLTerm::release(static_cast<Named*>(g.objects->at(i)));
  delete g.objects;
  delete g.numbers;
  delete g.text;
  g = Roots{};
  Heap::hpCompact();
  EXPECT_EQ(Heap::tileCount(), 1u);
}

}  // namespace
}  // namespace lomasql
