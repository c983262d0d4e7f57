// SQLTerm reference counts and SQLTerms ownership, order and text form.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"

namespace lomasql {
namespace {

// A term whose results the test chooses. A name starting with '!' makes toSQL fail, prepareResult
// is what prepare answers, and the fixed totalCount of 2 makes sums over a list easy to predict.
// The destructor counts, so a test can see exactly when a reference was the last one.
class Leaf : public SQLTerm {
 public:
  explicit Leaf(const char* name, int prepareResult = 1) : prepareResult_(prepareResult) {
    // Cuts the name to 7 characters and always ends it with a NUL, so the strcmp in equals stays
    // inside name_.
    std::snprintf(name_, sizeof name_, "%s", name);
  }
  ~Leaf() override { ++destroyed; }
  int toSQL(String& out) override {
    out.append(name_);
    // The name has been appended by now, so a failing leaf still leaves its text in out.
    return name_[0] != '!';
  }
  int prepare() override { return prepareResult_; }
  int totalCount() override { return 2; }
  int equals(SQLTerm* other) override {
    // The cast gives null for a null argument or a term of another class, and both count as
    // unequal.
    Leaf* o = dynamic_cast<Leaf*>(other);
    return o != nullptr && std::strcmp(o->name_, name_) == 0;
  }
  // A plain int shared by the tests of this file. TermsThreads joins its threads before the last
  // release, so the count is raised on one thread only.
  static int destroyed;

 private:
  char name_[8];
  int prepareResult_;
};
int Leaf::destroyed = 0;

class Terms : public testing::Test {
 protected:
  void SetUp() override {
    foundationInitialize();
    // The counter is static and keeps its value from test to test, while the checks below expect
    // to start from zero.
    Leaf::destroyed = 0;
  }
};

// extraRefs counts the holders beyond the first, so a new term has 0. release returns 1 when no
// holder is left and 0 otherwise: after addRef the first release gives 0, the second destroys the
// leaf and gives 1. Null counts as already gone and gives 1.
TEST_F(Terms, ReleaseDestroysAtTheLastHolder) {
  Leaf* t = new Leaf("a");
  EXPECT_EQ(t->extraRefs(), 0);
  EXPECT_EQ(t->addRef(), t);
  EXPECT_EQ(SQLTerm::release(t), 0);
  EXPECT_EQ(Leaf::destroyed, 0);
  EXPECT_EQ(SQLTerm::release(t), 1);
  EXPECT_EQ(Leaf::destroyed, 1);
  EXPECT_EQ(SQLTerm::release(nullptr), 1);
  Leaf* u = new Leaf("b");
  Leaf* v = new Leaf("c");
  // Serial numbers rise with creation; insertUnique is expected to order its items in that same
  // sequence.
  EXPECT_LT(u->serial(), v->serial());
  SQLTerm::release(u);
  SQLTerm::release(v);
}

TEST_F(Terms, CloneWarnsAndBaseOperationsAnswerDefaults) {
  Leaf t("x");
  testing::internal::CaptureStderr();
  // The qualified name calls the base version directly, without virtual dispatch. Further down
  // this matters for equals, which Leaf overrides.
  EXPECT_EQ(t.SQLTerm::clone(), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "SQLTerm::clone: not supported\n");
  EXPECT_EQ(t.execute(), 0);
  EXPECT_EQ(t.refersTo(&t), 0);
  EXPECT_EQ(t.asExpr(), nullptr);
  EXPECT_EQ(t.SQLTerm::equals(&t), 1);
}

// Follows three leaves through an owning list. Every way out of the list, by remove, replaceAt or
// the end of the list, gives up one reference, and the destroyed counter shows whether it was the
// last.
TEST_F(Terms, OwningListReleasesWhatItRemoves) {
  SQLTerms* list = new SQLTerms(deleteObjects, 2);
  Leaf* a = new Leaf("a");
  Leaf* b = new Leaf("b");
  Leaf* c = new Leaf("c");
  list->append(a);
  // A null is not stored, which is why the count below is 3 after four appends.
  list->append(nullptr);
  list->append(b);
  list->append(c);
  EXPECT_EQ(list->count(), 3u);
  String out;
  EXPECT_EQ(list->toSQL(out), 1);
  EXPECT_STREQ(out.text(), "a,b,c");
  // Three leaves at 2 each.
  EXPECT_EQ(list->totalCount(), 6);
  // With this second reference b outlives its removal and must be released by the test at the end.
  b->addRef();  // another holder
  testing::internal::CaptureStderr();
  EXPECT_EQ(list->remove(b), 1);  // released, not destroyed
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // the vector stays silent
  EXPECT_EQ(Leaf::destroyed, 0);
  EXPECT_EQ(list->replaceAt(new Leaf("d"), 0), 1);
  EXPECT_EQ(Leaf::destroyed, 1);  // a
  EXPECT_EQ(list->replaceAt(new Leaf("e"), 5), 0);  // nothing changes...
  EXPECT_EQ(Leaf::destroyed, 1);                     // ...the caller keeps "e"
  EXPECT_EQ(list->contains(c), 1);
  EXPECT_EQ(list->contains(b), 0);
  // One leaf (a) is destroyed so far; the list still holds d and c, which brings the counter to 3.
  SQLTerm::release(list);
  EXPECT_EQ(Leaf::destroyed, 3);  // d, c and the list's items only
  SQLTerm::release(b);
  EXPECT_EQ(Leaf::destroyed, 4);
}

// The leaf lives on the stack, so a list that released it would try to destroy an object it must
// not delete. The item is removed once and then appended again, so that both removal and the end
// of the list are covered.
TEST_F(Terms, KeepingListNeverReleases) {
  Leaf a("a");
  SQLTerms* list = new SQLTerms(keepObjects, 1);
  list->append(&a);
  list->removeAt(0);
  list->append(&a);
  SQLTerm::release(list);
  EXPECT_EQ(Leaf::destroyed, 0);
  EXPECT_EQ(a.extraRefs(), 0);
}

// insertUnique returns the item's index. Into an empty list t3 goes to 0; t1 is older and goes
// before it, again 0; t2 fits between them at 1. Inserting t2 again finds it at 1, and null gives
// -1. The list takes over the passed reference in either case.
TEST_F(Terms, InsertUniqueKeepsCreationOrderAndDropsDuplicates) {
  Leaf* t1 = new Leaf("1");
  Leaf* t2 = new Leaf("2");
  Leaf* t3 = new Leaf("3");
  SQLTerms list(deleteObjects, 10);
  EXPECT_EQ(list.insertUnique(t3), 0);
  EXPECT_EQ(list.insertUnique(t1), 0);
  EXPECT_EQ(list.insertUnique(t2), 1);
  // Makes a reference for the second insert to consume; without it the list's own one would be
  // dropped.
  t2->addRef();
  EXPECT_EQ(list.insertUnique(t2), 1);  // present: the passed reference dropped
  EXPECT_EQ(t2->extraRefs(), 0);
  EXPECT_EQ(list.count(), 3u);
  EXPECT_EQ(list.insertUnique(nullptr), -1);
  EXPECT_EQ(list.at(0), t1);
  EXPECT_EQ(list.at(2), t3);
}

TEST_F(Terms, AppendAllConsumesTheOtherList) {
  SQLTerms* a = new SQLTerms(deleteObjects, 4);
  SQLTerms* b = new SQLTerms(deleteObjects, 4);
  Leaf* x = new Leaf("x");
  b->append(x);
  b->append(new Leaf("y"));
  a->appendAll(b);  // b is released; its items live on in a
  EXPECT_EQ(a->count(), 2u);
  EXPECT_EQ(Leaf::destroyed, 0);
  // Just one holder is left, so moving from b to a neither lost nor added a reference.
  EXPECT_EQ(x->extraRefs(), 0);
  SQLTerms* c = new SQLTerms(deleteObjects, 4);
  c->append(new Leaf("x"));
  c->append(new Leaf("y"));
  // The leaves are different objects with equal names, so lists compare item by item through
  // equals; one item more makes them unequal.
  EXPECT_EQ(a->equals(c), 1);
  c->append(new Leaf("z"));
  EXPECT_EQ(a->equals(c), 0);
  SQLTerm::release(a);
  SQLTerm::release(c);
  // Two leaves from a and three from c.
  EXPECT_EQ(Leaf::destroyed, 5);
}

TEST_F(Terms, PrepareStopsAtNullOrFailure) {
  SQLTerms list(deleteObjects, 4);
  list.append(new Leaf("a"));
  EXPECT_EQ(list.prepare(), 1);
  // Placed in front of the good leaf, so the failure comes from the first item although the last
  // would succeed.
  list.insertAt(new Leaf("b", 0), 0);
  EXPECT_EQ(list.prepare(), 0);
  // Declared before its leaves and so destroyed after them; keepObjects is needed because the list
  // must not touch its items by then.
  SQLTerms withNull(keepObjects, 4);
  Leaf a("a"), b("b"), fails("!");
  withNull.append(&a);
  withNull.append(&a);
  withNull.append(&b);
  // append skips nulls, so a gap can only be made by replacing an item. In the text it leaves an
  // empty place between two commas, while prepare fails on it.
  withNull.replaceAt(nullptr, 1);
  EXPECT_EQ(withNull.prepare(), 0);
  String out;
  EXPECT_EQ(withNull.toSQL(out), 1);
  EXPECT_STREQ(out.text(), "a,,b");
  withNull.append(&fails);
  EXPECT_EQ(withNull.toSQL(out), 0);
}

TEST_F(Terms, TextSwitchesAndIndent) {
  EXPECT_EQ(isFullText(), 0);
  // Any non-zero value counts as on: 5 goes in and 1 is read back.
  EXPECT_EQ(setFullText(5), 1);
  EXPECT_EQ(isFullText(), 1);
  setTextFlag3(1);
  setTextFlag5(1);
  EXPECT_EQ(textFlag3() + textFlag4() + textFlag5() + textFlag2(), 2);
  // The switches are global and outlive the test, so they are put back for whatever runs next.
  setFullText(0);
  setTextFlag3(0);
  setTextFlag5(0);
  EXPECT_EQ(isFullText() + textFlag3() + textFlag5(), 0);
  String s;
  appendIndent(s, 3);
  EXPECT_EQ(s.length(), 6u);
  // Each level adds two blanks, but one call adds at most 64: 6 from before plus 64 gives 70, not
  // 86.
  appendIndent(s, 40);
  EXPECT_EQ(s.length(), 70u);
  appendNewline(s);
  EXPECT_EQ(s.lastChar(), '\n');
  EXPECT_EQ(minusOneHigh(), -65536);
}

}  // namespace
}  // namespace lomasql

#include <atomic>
#include <thread>
#include <vector>

namespace lomasql {
namespace {

// Four threads each make 100000 matched pairs of addRef and release. The main thread's reference
// keeps the term alive throughout, so a lost update would show as a wrong extraRefs or an early
// destruction.
TEST(TermsThreads, SharedTermCountsStayExact) {
  foundationInitialize();
  Leaf::destroyed = 0;
  Leaf* shared = new Leaf("s");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([shared] {
      for (int i = 0; i < 100000; ++i) {
        shared->addRef();
        SQLTerm::release(shared);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(shared->extraRefs(), 0);
  EXPECT_EQ(Leaf::destroyed, 0);
  SQLTerm::release(shared);
  EXPECT_EQ(Leaf::destroyed, 1);
}

}  // namespace
}  // namespace lomasql

#include <mutex>

namespace lomasql {
namespace {

// A term other threads find through a list without a reference: the list is
// a slot under a mutex, which the term clears when its last holder lets go.
class ListedLeaf : public SQLTerm {
 public:
  ListedLeaf(std::mutex* mutex, ListedLeaf** slot) : mutex_(mutex), slot_(slot) {
    // Marked before the slot is filled, so a thread that finds the term there can already use
    // tryAddRef on it.
    markListed();
    std::lock_guard<std::mutex> hold(*mutex_);
    *slot_ = this;
  }
  ~ListedLeaf() override { destroyed.fetch_add(1); }
  static std::atomic<int> destroyed;
  static std::atomic<int> goingWhenUnlisted;  // leaveLists calls that found the term going

 protected:
  // Runs when the last holder lets go, before the destructor. By then the term is going and
  // tryAddRef must refuse it. Taking the mutex waits for a taker who has already read the slot, so
  // the object stays in memory until that thread has finished with it.
  void leaveLists() override {
    if (isGoing() && tryAddRef() == nullptr) goingWhenUnlisted.fetch_add(1);
    std::lock_guard<std::mutex> hold(*mutex_);
    *slot_ = nullptr;
  }

 private:
  std::mutex* mutex_;
  ListedLeaf** slot_;
};
std::atomic<int> ListedLeaf::destroyed{0};
std::atomic<int> ListedLeaf::goingWhenUnlisted{0};

TEST(ListedTerms, CountAsPlainTermsAndLeaveTheirListBeforeDestruction) {
  foundationInitialize();
  ListedLeaf::destroyed = 0;
  ListedLeaf::goingWhenUnlisted = 0;
  std::mutex mutex;
  ListedLeaf* slot = nullptr;
  auto* t = new ListedLeaf(&mutex, &slot);
  EXPECT_EQ(t->extraRefs(), 0);
  EXPECT_FALSE(t->isGoing());
  EXPECT_EQ(t->tryAddRef(), t);
  // tryAddRef has added an ordinary reference, so two releases are needed and the slot stays
  // filled after the first.
  EXPECT_EQ(t->extraRefs(), 1);
  EXPECT_EQ(SQLTerm::release(t), 0);
  EXPECT_EQ(slot, t);
  EXPECT_EQ(SQLTerm::release(t), 1);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(ListedLeaf::goingWhenUnlisted.load(), 1);
  EXPECT_EQ(ListedLeaf::destroyed.load(), 1);

  Leaf* plain = new Leaf("p");
  EXPECT_FALSE(plain->isGoing());
  EXPECT_EQ(plain->tryAddRef(), nullptr);  // only listed terms are taken from a list
  SQLTerm::release(plain);
}

// The last release and a reference taken from the list race: either the
// taker gets a reference (and becomes the last holder) or it finds nothing
// to take; never a reference to a term being destroyed.
TEST(ListedTerms, ATakerNeverHoldsATermWhoseLastHolderLetGo) {
  foundationInitialize();
  ListedLeaf::destroyed = 0;
  constexpr int kRounds = 1000;
  int taken = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::mutex mutex;
    ListedLeaf* slot = nullptr;
    auto* t = new ListedLeaf(&mutex, &slot);
    std::atomic<bool> go{false};
    SQLTerm* mine = nullptr;
    std::thread taker([&] {
      // Spins until the main thread is about to release, so that the two steps overlap as closely
      // as possible.
      while (!go.load()) {
      }
      std::lock_guard<std::mutex> hold(mutex);
      // A filled slot is not enough: the term may already be going, and then tryAddRef gives null.
      // The mutex must be held over both the test and the call.
      if (slot != nullptr) mine = slot->tryAddRef();
    });
    go.store(true);
    SQLTerm::release(t);
    // mine is a plain variable, so it may be read only once the taker has ended.
    taker.join();
    if (mine != nullptr) {
      ++taken;
      // Each earlier round destroyed one term, so a count equal to round proves that this round's
      // term is still alive and that mine is its only holder.
      EXPECT_EQ(ListedLeaf::destroyed.load(), round);
      EXPECT_EQ(SQLTerm::release(mine), 1);
    }
    ASSERT_EQ(ListedLeaf::destroyed.load(), round + 1);
    ASSERT_EQ(slot, nullptr);
  }
}

}  // namespace
}  // namespace lomasql
