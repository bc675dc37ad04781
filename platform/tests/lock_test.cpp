/*
 * Checks the re-entrant mutex and the linked list built on it, first from one thread and then from
 * several. The list links the caller's own items through their first word, so the tests own the
 * items and an item can sit in one list at a time. Most tests share a fixture whose list is
 * ordered by the item's key field, and compare the order of ids after a series of calls. The last
 * two tests start threads, to show that a shared lock shuts other threads out and that no item is
 * lost or taken twice.
 */
#include "platform/lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Item {
  void* next;  // the link: first word
  uintptr_t key;
  int id;
};

uintptr_t KeyOfItem(void* item, void*) { return static_cast<Item*>(item)->key; }

std::vector<int> Ids(LockedList* list) {
  std::vector<int> ids;
  // The count and the items are read in separate calls with no lock held across them, so this
  // suits lists that no other thread is changing.
  for (int i = 0; i < LIST_count(list); ++i) ids.push_back(static_cast<Item*>(LIST_getat(list, i))->id);
  return ids;
}

class ListLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LIST_init(&list, KeyOfItem, nullptr);
    // The id equals the index, so an expected order such as {1, 2, 0} names the items by their
    // place in the array.
    for (int i = 0; i < 6; ++i) items[i] = Item{nullptr, 0, i};
  }
  void TearDown() override { LIST_destroy(&list); }
  LockedList list;
  Item items[6];
};

TEST(MutexLockTest, ReentrantAndTaggedOnDestroy) {
  LockObject lock;
  EXPECT_EQ(MUTEX_init(&lock), 0);
  MUTEX_lock(&lock);
  // A second lock by the owning thread must return at once; without re-entrancy the test would
  // hang here. Two unlocks undo it.
  MUTEX_lock(&lock);
  EXPECT_EQ(MUTEX_unlock(&lock), 0);
  EXPECT_EQ(MUTEX_unlock(&lock), 0);
  MUTEX_destroy(&lock);
  // The lock's storage belongs to the test, so the tag can still be read after the destroy.
  EXPECT_EQ(lock.tag, 0x6D757446u);
}

TEST_F(ListLockTest, QueueOperationsAtBothEnds) {
  EXPECT_EQ(LIST_pop(&list), nullptr);
  EXPECT_EQ(LIST_poptail(&list), nullptr);
  EXPECT_EQ(LIST_headkey(&list), LIST_NOKEY);
  LIST_append(&list, &items[1]);
  LIST_push(&list, &items[0]);
  LIST_append(&list, &items[2]);
  LIST_append(&list, nullptr);  // ignored
  EXPECT_EQ(Ids(&list), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(LIST_indexof(&list, &items[2]), 2);
  EXPECT_EQ(LIST_indexof(&list, &items[5]), -1);
  EXPECT_EQ(LIST_poptail(&list), &items[2]);
  EXPECT_EQ(LIST_pop(&list), &items[0]);
  EXPECT_EQ(LIST_pop(&list), &items[1]);
  EXPECT_EQ(LIST_count(&list), 0);
  // The tail was kept right through the removals.
  LIST_append(&list, &items[3]);
  EXPECT_EQ(Ids(&list), (std::vector<int>{3}));
  EXPECT_TRUE(list.flags.load() & LIST_CHANGED);
  EXPECT_TRUE(list.flags.load() & LIST_OWNLOCK);
}

TEST_F(ListLockTest, AddSortedPutsAnItemBeforeEqualKeys) {
  items[0].key = 5;
  items[1].key = 3;
  items[2].key = 5;
  // Item 0 goes in first, item 1 with key 3 goes before it, and item 2 with key 5 lands between
  // them, before the equal key. A search for 5 therefore meets item 2 first.
  for (int i = 0; i < 3; ++i) LIST_addsorted(&list, &items[i]);
  EXPECT_EQ(Ids(&list), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(LIST_headkey(&list), 3u);
  EXPECT_EQ(LIST_findkey(&list, 5), &items[2]);
  EXPECT_EQ(LIST_findkey(&list, 4), nullptr);
  EXPECT_EQ(LIST_removekey(&list, 4), nullptr);
  EXPECT_EQ(LIST_removekey(&list, 5), &items[2]);
  EXPECT_EQ(Ids(&list), (std::vector<int>{1, 0}));

  // With the default key the items go in address order.
  LockedList byAddress;
  // Items 3 to 5 are in no list yet, so their links are free for this second one. They are array
  // neighbours, so address order is index order.
  LIST_init(&byAddress, nullptr, nullptr);
  LIST_addsorted(&byAddress, &items[4]);
  LIST_addsorted(&byAddress, &items[3]);
  LIST_addsorted(&byAddress, &items[5]);
  EXPECT_EQ(LIST_getat(&byAddress, 0), &items[3]);
  EXPECT_EQ(LIST_getat(&byAddress, 2), &items[5]);
  EXPECT_EQ(LIST_headkey(&byAddress), reinterpret_cast<uintptr_t>(&items[3]));
  LIST_destroy(&byAddress);
}

TEST_F(ListLockTest, RemovalsByItemPositionAndPredicate) {
  for (int i = 0; i < 6; ++i) LIST_append(&list, &items[i]);
  Item stranger{nullptr, 0, 99};
  EXPECT_FALSE(LIST_remove(&list, &stranger));
  EXPECT_EQ(LIST_count(&list), 6);
  EXPECT_TRUE(LIST_remove(&list, &items[5]));
  EXPECT_FALSE(LIST_remove(&list, &items[5]));
  // Item 5 is already gone, so taking position 1 leaves 0 2 3 4 for the removals that follow.
  EXPECT_EQ(LIST_removeat(&list, 1), &items[1]);
  EXPECT_EQ(LIST_removeat(&list, 9), nullptr);
  EXPECT_EQ(LIST_removeafter(&list, &items[0], 1), &items[3]);  // 0 [2] 3 4: the second after 0
  EXPECT_EQ(LIST_removeafter(&list, &items[4], 0), nullptr);    // nothing after the tail
  EXPECT_EQ(LIST_removeafter(&list, &stranger, 0), nullptr);
  EXPECT_EQ(Ids(&list), (std::vector<int>{0, 2, 4}));
  auto isFour = [](void* item, void*) { return static_cast<Item*>(item)->id == 4 ? 1 : 0; };
  EXPECT_EQ(LIST_find(&list, isFour, nullptr), &items[4]);
  EXPECT_EQ(LIST_removeif(&list, isFour, nullptr), &items[4]);
  EXPECT_EQ(LIST_find(&list, isFour, nullptr), nullptr);
  EXPECT_EQ(LIST_removeif(&list, nullptr, nullptr), &items[0]);  // null predicate: the head
  EXPECT_EQ(Ids(&list), (std::vector<int>{2}));
  // Item 4 was the tail when the predicate removed it. Had the tail not moved back to item 2, this
  // append would link behind a removed item and the walk would miss it.
  LIST_append(&list, &items[1]);
  EXPECT_EQ(Ids(&list), (std::vector<int>{2, 1}));
}

TEST_F(ListLockTest, ForeachStopsAtAZeroResultOrAChange) {
  for (int i = 0; i < 5; ++i) LIST_append(&list, &items[i]);
  std::vector<int> seen;
  auto zeroAtThird = [](void* item, void* user) {
    static_cast<std::vector<int>*>(user)->push_back(static_cast<Item*>(item)->id);
    return static_cast<Item*>(item)->id == 2 ? 0 : 1;
  };
  // The result is the number of calls, including the one that returned zero.
  EXPECT_EQ(LIST_foreach(&list, zeroAtThird, &seen), 3);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
  auto all = [](void*, void*) { return 1; };
  EXPECT_EQ(LIST_foreachlocked(&list, all, nullptr), -1);
  // A function that changes the list ends the walk after its call.
  struct Ctx {
    LockedList* list;
    int calls;
  } ctx{&list, 0};
  // The second call visits item 1 and pops item 0, so the walk stops after two calls and four of
  // the five items remain.
  auto popper = [](void*, void* user) {
    auto* c = static_cast<Ctx*>(user);
    if (++c->calls == 2) LIST_pop(c->list);
    return 1;
  };
  EXPECT_EQ(LIST_foreach(&list, popper, &ctx), 2);
  EXPECT_EQ(LIST_count(&list), 4);
  // The changed bit that was set before the walk is set again afterwards.
  EXPECT_TRUE(list.flags.load() & LIST_CHANGED);
}

TEST_F(ListLockTest, SortIsAscendingAndStable) {
  const uintptr_t keys[6] = {4, 1, 4, 0, 1, 9};
  for (int i = 0; i < 6; ++i) {
    items[i].key = keys[i];
    LIST_append(&list, &items[i]);
  }
  LIST_sort(&list, [](void* a, void* b) {
    uintptr_t ka = static_cast<Item*>(a)->key, kb = static_cast<Item*>(b)->key;
    return ka < kb ? -1 : ka > kb ? 1 : 0;
  });
  // Key 0 belongs to id 3, key 1 to ids 1 and 4, key 4 to ids 0 and 2, and key 9 to id 5; equal
  // keys keep the order in which they were appended.
  EXPECT_EQ(Ids(&list), (std::vector<int>{3, 1, 4, 0, 2, 5}));
  EXPECT_EQ(LIST_poptail(&list), &items[5]);
  LIST_append(&list, &items[5]);
  EXPECT_EQ(LIST_count(&list), 6);
}

TEST_F(ListLockTest, SharedListUsesTheOtherListsLock) {
  LockedList shared;
  LIST_initshared(&shared, nullptr, nullptr, &list);
  EXPECT_FALSE(shared.flags.load() & LIST_OWNLOCK);
  EXPECT_EQ(shared.lock, list.lock);
  LIST_lock(&list);
  std::atomic<bool> pushed{false};
  std::thread other([&] {
    LIST_push(&shared, &items[0]);
    pushed = true;
  });
  // While this thread holds the first list's lock the other cannot change
  // the shared list; re-entrant calls from here still work.
  LIST_push(&shared, &items[1]);
  // This holds whether the other thread is already waiting or has not started yet, so the test
  // needs no delay.
  EXPECT_FALSE(pushed);
  // The unlock must come before the join, since the other thread cannot finish its push while the
  // lock is held.
  LIST_unlock(&list);
  other.join();
  EXPECT_EQ(LIST_count(&shared), 2);
  // The shared list goes first, while the fixture's list that owns the lock still exists.
  LIST_destroy(&shared);
}

TEST(LockedListThreadTest, ProducersAndConsumersLoseNothing) {
  LockedList queue;
  LIST_init(&queue, nullptr, nullptr);
  constexpr int kPerProducer = 2000;
  static Item pool[2 * kPerProducer];
  std::atomic<int> taken{0};
  std::atomic<long> idSum{0};
  std::vector<std::thread> threads;
  for (int p = 0; p < 2; ++p)
    threads.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        Item* item = &pool[p * kPerProducer + i];
        item->id = p * kPerProducer + i;
        if (i % 2)
          LIST_append(&queue, item);
        else
          LIST_push(&queue, item);
      }
    });
  for (int c = 0; c < 2; ++c)
    threads.emplace_back([&, c] {
      // An empty queue does not mean the work is over, as the producers may still be adding. The
      // consumers stop on the total taken instead.
      while (taken.load() < 2 * kPerProducer) {
        void* item = c ? LIST_pop(&queue) : LIST_poptail(&queue);
        if (item) {
          idSum += static_cast<Item*>(item)->id;
          ++taken;
        } else {
          std::this_thread::yield();
        }
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(taken.load(), 2 * kPerProducer);
  // The ids run from 0 to 3999 and add up to 7998000. The sum catches one item taken twice in
  // place of another, which the count alone would miss.
  EXPECT_EQ(idSum.load(), static_cast<long>(2 * kPerProducer) * (2 * kPerProducer - 1) / 2);
  EXPECT_EQ(LIST_count(&queue), 0);
  LIST_destroy(&queue);
}

}  // namespace
