/*
 * Follows elements through Tools::Pool as they are made, handed out, returned and recycled. Dot
 * notes each call it gets in a journal that the pool's own callbacks also write to, so one list
 * shows the order of both. Ids count up from 1 as elements are made, which lets a test tell where
 * in the free or used list an element came from. Both lists take new entries at the front, and
 * elements are handed out from the front of the free list.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/IPoolable.h"
#include "app/foundation/Pool.h"

namespace {

// Records what the pool tells it, into a shared journal.
class Dot : public Tools::IPoolable {
public:
    // Keeps a reference to the journal, which must therefore outlive the dot.
    Dot(int id, std::vector<std::string>& journal) : id(id), journal(journal) {}

    void Initialize() override { Note("init"); }
    void OnFree() override { Note("free"); }
    void OnUse() override { Note("use"); }
    bool IsActive() const override { return active; }
    void SetIsActive(bool value) override { active = value; }
    const std::function<void()>& RequestReturn() const override { return requestReturn; }
    void SetRequestReturn(std::function<void()> value) override { requestReturn = std::move(value); }

    int id;

private:
    void Note(const char* what) { journal.push_back(std::string(what) + std::to_string(id)); }
    std::vector<std::string>& journal;
    // Starts out true, so a false seen later was set by the pool.
    bool active = true;
    std::function<void()> requestReturn;
};

using DotPtr = std::shared_ptr<Dot>;

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool.SetFactory([this] { return std::make_shared<Dot>(++made, journal); });
        pool.OnFree([this](const DotPtr& d) { journal.push_back("pool-free" + std::to_string(d->id)); });
        pool.OnUse([this](const DotPtr& d) { journal.push_back("pool-use" + std::to_string(d->id)); });
    }

    // Lists the ids from the front of the used list, and checks on the way that the index passed
    // along counts 0, 1, 2 with the visits.
    std::vector<int> UsedIds() {
        std::vector<int> ids;
        pool.IterateAllUsed([&](const DotPtr& d, int index) {
            EXPECT_EQ(index, static_cast<int>(ids.size()));
            ids.push_back(d->id);
        });
        return ids;
    }

    // The journal and the counter are declared before the pool, so they are destroyed after it.
    // The pool's factory and callbacks refer to both.
    std::vector<std::string> journal;
    int made = 0;
    Tools::Pool<DotPtr> pool;
};

TEST_F(PoolTest, EmptyPoolExpandsByTheStepAndHandsOutTheNewestElement) {
    DotPtr dot;
    ASSERT_TRUE(pool.GetElement(dot));
    // The default step makes ten elements for one request: one is handed out and nine stay free.
    EXPECT_EQ(made, 10);
    EXPECT_EQ(pool.FreeCount(), 9);
    EXPECT_EQ(pool.UsedCount(), 1);
    EXPECT_EQ(dot->id, 10) << "new elements go to the front of the free list";
    EXPECT_TRUE(dot->IsActive());
    // Each new element: initialized, then freed (its own call, then the pool's).
    EXPECT_EQ(std::vector<std::string>(journal.begin(), journal.begin() + 3),
              (std::vector<std::string>{"init1", "free1", "pool-free1"}));
    // Handing out follows the same order as freeing: the element's own call, then the pool's
    // callback.
    EXPECT_EQ(std::vector<std::string>(journal.end() - 2, journal.end()),
              (std::vector<std::string>{"use10", "pool-use10"}));
}

TEST_F(PoolTest, WithoutAutoExpandAnEmptyPoolGivesNone) {
    pool.AutoExpand = false;
    DotPtr dot;
    EXPECT_FALSE(pool.GetElement(dot));
    EXPECT_EQ(dot, nullptr);
    EXPECT_EQ(made, 0);
    // Explicit creation works with AutoExpand off. It adds a single element, so the second request
    // below fails again.
    pool.CreateElements(1);
    EXPECT_TRUE(pool.GetElement(dot));
    EXPECT_FALSE(pool.GetElement(dot));
}

TEST_F(PoolTest, ReturningTwiceListsTheElementOnceButMarksItFreeTwice) {
    pool.AutoExpand = false;
    pool.CreateElements(2);
    DotPtr dot;
    // The free list is [2, 1], so this hands out dot 2, the id seen in the journal.
    pool.GetElement(dot);
    journal.clear();
    pool.ReturnElement(dot);
    pool.ReturnElement(dot);
    // The second return leaves the count at 2 rather than raising it to 3, but both free callbacks
    // run again.
    EXPECT_EQ(pool.FreeCount(), 2);
    EXPECT_EQ(pool.UsedCount(), 0);
    EXPECT_FALSE(dot->IsActive());
    EXPECT_EQ(journal, (std::vector<std::string>{"free2", "pool-free2", "free2", "pool-free2"}));
}

TEST_F(PoolTest, RecycleHandsOutTheUsedOnesResetThenFreshOnes) {
    pool.AutoExpand = false;
    pool.CreateElements(5);
    for (int i = 0; i < 3; ++i) {
        DotPtr dot;
        pool.GetElement(dot);
    }
    // The free list starts as [5, 4, 3, 2, 1]. Dots 5, 4 and 3 are handed out in turn, each going
    // to the front of the used list, which ends as [3, 4, 5].
    EXPECT_EQ(UsedIds(), (std::vector<int>{3, 4, 5}));
    journal.clear();

    auto recycled = pool.RecyclePool(5);
    ASSERT_EQ(recycled.size(), 5u);
    std::vector<int> ids;
    for (auto& d : recycled) ids.push_back(d->id);
    // The three used ones come first, in the order of the used list, and the missing two are taken
    // from the free list [2, 1].
    EXPECT_EQ(ids, (std::vector<int>{3, 4, 5, 2, 1}));
    EXPECT_EQ(std::vector<std::string>(journal.begin(), journal.begin() + 4),
              (std::vector<std::string>{"free3", "pool-free3", "use3", "pool-use3"}));
    EXPECT_EQ(pool.UsedCount(), 5);
    EXPECT_EQ(pool.FreeCount(), 0);

    // Asking for more than the pool can give returns what there is.
    EXPECT_EQ(pool.RecyclePool(7).size(), 5u);
    EXPECT_EQ(pool.RecyclePool(2).size(), 2u);
    EXPECT_TRUE(pool.RecyclePool(0).empty());
}

TEST_F(PoolTest, ReturnAllFreesEveryUsedElement) {
    DotPtr a, b;
    pool.GetElement(a);
    pool.GetElement(b);
    pool.ReturnAll();
    EXPECT_EQ(pool.UsedCount(), 0);
    // The second request was served from the first batch, so ten elements exist in total and all
    // are free again.
    EXPECT_EQ(pool.FreeCount(), 10);
    EXPECT_FALSE(a->IsActive());
    EXPECT_FALSE(b->IsActive());
    DotPtr again;
    pool.GetElement(again);
    EXPECT_EQ(again, a) << "used is [b, a]; each goes to the front of free in that order";
}

TEST_F(PoolTest, ElementReturnsItselfThroughItsCallbackWhileThePoolLives) {
    DotPtr dot;
    pool.GetElement(dot);
    // Dot starts with an empty callback, so a callable one here was put in by the pool.
    ASSERT_TRUE(dot->RequestReturn());
    dot->RequestReturn()();
    EXPECT_EQ(pool.UsedCount(), 0);
    EXPECT_FALSE(dot->IsActive());

    // Held by pointer so that the test can destroy the pool while an element is still in use.
    auto shortLived = std::make_unique<Tools::Pool<DotPtr>>();
    shortLived->SetFactory([this] { return std::make_shared<Dot>(++made, journal); });
    DotPtr orphan;
    shortLived->GetElement(orphan);
    shortLived.reset();
    orphan->RequestReturn()();  // the pool is gone: nothing happens
    EXPECT_TRUE(orphan->IsActive());
}

TEST(PoolPlainTest, PlainValuesAndAMissingFactory) {
    // An int has none of the IPoolable calls, so this shows that the pool also takes plain values.
    Tools::Pool<int> numbers;
    int value = -1;
    EXPECT_FALSE(numbers.GetElement(value)) << "no factory: nothing is made";
    int next = 0;
    numbers.SetFactory([&] { return ++next; });
    numbers.ExpansionStep = 3;
    ASSERT_TRUE(numbers.GetElement(value));
    // A step of 3 makes 1, 2 and 3. The newest is at the front and is handed out, leaving two
    // free.
    EXPECT_EQ(value, 3);
    EXPECT_EQ(numbers.FreeCount(), 2);
}

}  // namespace
