// Lock objects and locked lists.
//
// A lock object is a tag word and a re-entrant mutex. A LockedList is a
// singly linked queue of caller records whose first word is the link to the
// next record; every operation takes the list's lock (LIST_count and the
// calls of LIST_foreach excepted), and the lock is re-entrant, so a caller
// may hold LIST_lock and call list operations.
#pragma once

#include <atomic>
#include <cstdint>

#include "os/sync.h"

constexpr uint32_t MUTEX_TAG_LIVE = 0x6D75744Cu;       // written by MUTEX_init
constexpr uint32_t MUTEX_TAG_DESTROYED = 0x6D757446u;  // written by MUTEX_destroy

struct LockObject {
  uint32_t tag;
  alignas(os::Mutex) unsigned char mutex[sizeof(os::Mutex)];
};

int MUTEX_init(LockObject* lock);
void MUTEX_destroy(LockObject* lock);
void MUTEX_lock(LockObject* lock);
int MUTEX_unlock(LockObject* lock);

// Key of an item; by default the item's own address.
using ListKeyFn = uintptr_t (*)(void* item, void* user);
using ListPredicateFn = int (*)(void* item, void* user);
using ListVisitFn = int (*)(void* item, void* user);
using ListCompareFn = int (*)(void* a, void* b);

constexpr uint32_t LIST_CHANGED = 1;  // set by every change of the list
constexpr uint32_t LIST_OWNLOCK = 2;  // the list has its own lock
constexpr uintptr_t LIST_NOKEY = ~static_cast<uintptr_t>(0);

struct LockedList {
  std::atomic<int32_t> count;  // read without the lock by LIST_count
  std::atomic<uint32_t> flags;
  void* head;
  void* tail;
  ListKeyFn key;
  void* user;
  LockObject ownLock;  // used when LIST_OWNLOCK is set
  LockObject* lock;    // the lock in use: the own one, or another list's
};

void LIST_init(LockedList* list, ListKeyFn key, void* user);
// A list without a lock of its own: it uses the other list's lock.
void LIST_initshared(LockedList* list, ListKeyFn key, void* user, LockedList* other);
void LIST_destroy(LockedList* list);
void LIST_push(LockedList* list, void* item);
void LIST_append(LockedList* list, void* item);
void* LIST_pop(LockedList* list);
void* LIST_poptail(LockedList* list);
void LIST_addsorted(LockedList* list, void* item);
bool LIST_remove(LockedList* list, void* item);
int LIST_count(LockedList* list);
int LIST_indexof(LockedList* list, void* item);
void* LIST_find(LockedList* list, ListPredicateFn predicate, void* user);
void* LIST_getat(LockedList* list, int n);
void* LIST_findkey(LockedList* list, uintptr_t key);
uintptr_t LIST_headkey(LockedList* list);
void* LIST_removeif(LockedList* list, ListPredicateFn predicate, void* user);
void* LIST_removeat(LockedList* list, int n);
// Removes the n-th item after the given one (n = 0: the item right after
// it); a null item counts from the head, as LIST_removeat.
void* LIST_removeafter(LockedList* list, void* item, int n);
void* LIST_removekey(LockedList* list, uintptr_t key);
// Calls fn for each item from the head while the list stays unchanged; a
// result of 0 ends the walk. Returns the number of calls when the walk was
// ended by a change or a 0 result, -1 when it reached the end.
int LIST_foreach(LockedList* list, ListVisitFn fn, void* user);
int LIST_foreachlocked(LockedList* list, ListVisitFn fn, void* user);
void LIST_sort(LockedList* list, ListCompareFn compare);
void LIST_lock(LockedList* list);
void LIST_unlock(LockedList* list);
