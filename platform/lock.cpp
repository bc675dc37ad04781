/*
 * Implements a re-entrant lock and intrusive singly linked lists guarded by it. Items are
 * caller-owned records linked through their first word, so list operations allocate nothing and an
 * item can be in one list at a time. Operations that touch the links hold the list's lock through
 * Guard, and removals go through UnlinkAfter, which keeps head, tail, count and the changed flag
 * in step. LIST_foreach relies on that flag to notice that its position may no longer be valid. A
 * list must be initialised before use and its lock must outlive its users.
 */
#include "platform/lock.h"

#include <emmintrin.h>

#include <cstring>
#include <new>

namespace {

// Number of failed tries, each followed by a pause, before MUTEX_lock blocks in the kernel.
constexpr int kLockSpins = 200;

// The mutex is built by placement new in a plain byte array, so launder is needed to reach the
// object through that storage.
os::Mutex* MutexOf(LockObject* lock) { return std::launder(reinterpret_cast<os::Mutex*>(lock->mutex)); }

// The link is copied as bytes because the record's real type is unknown here.
void* Next(void* item) {
  void* next;
  std::memcpy(&next, item, sizeof(next));
  return next;
}

void SetNext(void* item, void* next) { std::memcpy(item, &next, sizeof(next)); }

uintptr_t KeyOf(LockedList* list, void* item) {
  return list->key ? list->key(item, list->user) : reinterpret_cast<uintptr_t>(item);
}

// Flags are atomic because LIST_foreach also sets this bit without holding the lock.
void Changed(LockedList* list) { list->flags.fetch_or(LIST_CHANGED, std::memory_order_relaxed); }

struct Guard {
  LockedList* list;
  explicit Guard(LockedList* l) : list(l) { MUTEX_lock(l->lock); }
  ~Guard() { MUTEX_unlock(list->lock); }
};

// Unlinks the item that follows prev (prev null: the head). Lock held.
void* UnlinkAfter(LockedList* list, void* prev) {
  void* item = prev ? Next(prev) : list->head;
  if (!item) return nullptr;
  void* next = Next(item);
  if (prev)
    SetNext(prev, next);
  else
    list->head = next;
  // When the last item goes, its predecessor becomes the tail; for a sole item that is null, so
  // head and tail empty together.
  if (list->tail == item) list->tail = prev;
  SetNext(item, nullptr);
  --list->count;
  Changed(list);
  return item;
}

// Finds the n-th item and its predecessor. Lock held.
void* Nth(LockedList* list, void* from, int n, void** prevOut) {
  void* prev = from;
  void* item = from ? Next(from) : list->head;
  for (; item && n > 0; --n) {
    prev = item;
    item = Next(item);
  }
  *prevOut = prev;
  return n < 0 ? nullptr : item;
}

void InitCommon(LockedList* list, ListKeyFn key, void* user) {
  list->count.store(0, std::memory_order_relaxed);
  list->flags.store(0, std::memory_order_relaxed);
  list->head = list->tail = nullptr;
  list->key = key;
  list->user = user;
}

}  // namespace

int MUTEX_init(LockObject* lock) {
  lock->tag = MUTEX_TAG_LIVE;
  new (lock->mutex) os::Mutex;
  return 0;
}

void MUTEX_destroy(LockObject* lock) {
  // The tag makes a second destroy, or one of a zeroed lock object, skip the destructor.
  if (lock->tag == MUTEX_TAG_LIVE) MutexOf(lock)->~Mutex();
  lock->tag = MUTEX_TAG_DESTROYED;
}

void MUTEX_lock(LockObject* lock) {
  // The sections these locks guard are short, while a wait in the kernel and
  // the wake after it cost tens of microseconds: like a critical section with
  // a spin count, try a little before sleeping.
  os::Mutex* mutex = MutexOf(lock);
  for (int i = 0; i < kLockSpins; ++i) {
    if (mutex->TryLock()) return;
    _mm_pause();
  }
  mutex->Lock();
}

int MUTEX_unlock(LockObject* lock) {
  MutexOf(lock)->Unlock();
  return 0;
}

void LIST_init(LockedList* list, ListKeyFn key, void* user) {
  InitCommon(list, key, user);
  MUTEX_init(&list->ownLock);
  list->lock = &list->ownLock;
  // Set after InitCommon, which clears the flags; LIST_destroy destroys the lock only when this
  // bit is present.
  list->flags.store(LIST_OWNLOCK, std::memory_order_relaxed);
}

void LIST_initshared(LockedList* list, ListKeyFn key, void* user, LockedList* other) {
  InitCommon(list, key, user);
  std::memset(&list->ownLock, 0, sizeof(list->ownLock));
  // Takes the lock the other list uses, which may itself be borrowed. The list owning it must be
  // destroyed last. Holding the lock covers both lists, so an item can be moved between them in
  // one step.
  list->lock = other->lock;
}

void LIST_destroy(LockedList* list) {
  if (list->flags.load(std::memory_order_relaxed) & LIST_OWNLOCK) MUTEX_destroy(&list->ownLock);
  list->flags.fetch_and(~LIST_OWNLOCK, std::memory_order_relaxed);
}

void LIST_push(LockedList* list, void* item) {
  if (!item) return;
  Guard g(list);
  SetNext(item, list->head);
  list->head = item;
  if (!list->tail) list->tail = item;
  ++list->count;
  Changed(list);
}

void LIST_append(LockedList* list, void* item) {
  if (!item) return;
  Guard g(list);
  SetNext(item, nullptr);
  if (list->tail)
    SetNext(list->tail, item);
  else
    list->head = item;
  list->tail = item;
  ++list->count;
  Changed(list);
}

void* LIST_pop(LockedList* list) {
  Guard g(list);
  return UnlinkAfter(list, nullptr);
}

void* LIST_poptail(LockedList* list) {
  Guard g(list);
  if (!list->head) return nullptr;
  void* prev = nullptr;
  // There are no back links, so the tail's predecessor is found by walking from the head; the cost
  // grows with the list.
  for (void* item = list->head; Next(item); item = Next(item)) prev = item;
  return UnlinkAfter(list, prev);
}

void LIST_addsorted(LockedList* list, void* item) {
  if (!item) return;
  Guard g(list);
  uintptr_t key = KeyOf(list, item);
  void* prev = nullptr;
  void* at = list->head;
  // Keeps keys ascending. The walk stops at the first key not below the new one, so a new item
  // goes before those with an equal key: adding 3 to 1, 3, 5 puts it right after 1.
  while (at && KeyOf(list, at) < key) {
    prev = at;
    at = Next(at);
  }
  SetNext(item, at);
  if (prev)
    SetNext(prev, item);
  else
    list->head = item;
  if (!at) list->tail = item;
  ++list->count;
  Changed(list);
}

bool LIST_remove(LockedList* list, void* item) {
  if (!item) return false;
  Guard g(list);
  void* prev = nullptr;
  for (void* at = list->head; at; prev = at, at = Next(at))
    if (at == item) return UnlinkAfter(list, prev) != nullptr;
  return false;
}

int LIST_count(LockedList* list) { return list->count.load(std::memory_order_relaxed); }

int LIST_indexof(LockedList* list, void* item) {
  Guard g(list);
  int i = 0;
  for (void* at = list->head; at; at = Next(at), ++i)
    if (at == item) return i;
  return -1;
}

// The predicate runs with the lock held. The returned item stays linked, so a caller that needs it
// to remain so must hold LIST_lock around the call and the use.
void* LIST_find(LockedList* list, ListPredicateFn predicate, void* user) {
  Guard g(list);
  for (void* at = list->head; at; at = Next(at))
    if (predicate(at, user)) return at;
  return nullptr;
}

void* LIST_getat(LockedList* list, int n) {
  if (n < 0) return nullptr;
  Guard g(list);
  void* prev;
  return Nth(list, nullptr, n, &prev);
}

void* LIST_findkey(LockedList* list, uintptr_t key) {
  Guard g(list);
  for (void* at = list->head; at; at = Next(at)) {
    uintptr_t k = KeyOf(list, at);
    // Relies on ascending keys, as LIST_addsorted keeps them: the first key at or above the wanted
    // one decides. In a list built in another order an existing key can be missed.
    if (k >= key) return k == key ? at : nullptr;
  }
  return nullptr;
}

uintptr_t LIST_headkey(LockedList* list) {
  Guard g(list);
  return list->head ? KeyOf(list, list->head) : LIST_NOKEY;
}

void* LIST_removeif(LockedList* list, ListPredicateFn predicate, void* user) {
  Guard g(list);
  void* prev = nullptr;
  for (void* at = list->head; at; prev = at, at = Next(at))
    if (!predicate || predicate(at, user)) return UnlinkAfter(list, prev);
  return nullptr;
}

void* LIST_removeat(LockedList* list, int n) {
  if (n < 0) return nullptr;
  Guard g(list);
  void* prev;
  return Nth(list, nullptr, n, &prev) ? UnlinkAfter(list, prev) : nullptr;
}

void* LIST_removeafter(LockedList* list, void* item, int n) {
  if (n < 0) return nullptr;
  Guard g(list);
  if (item) {
    // Membership is checked by address before the item's link is read, since a link from another
    // list would lead the removal astray.
    void* at = list->head;
    while (at && at != item) at = Next(at);
    if (!at) return nullptr;  // not in this list
  }
  void* prev;
  return Nth(list, item, n, &prev) ? UnlinkAfter(list, prev) : nullptr;
}

void* LIST_removekey(LockedList* list, uintptr_t key) {
  Guard g(list);
  void* prev = nullptr;
  for (void* at = list->head; at; prev = at, at = Next(at)) {
    uintptr_t k = KeyOf(list, at);
    if (k >= key) return k == key ? UnlinkAfter(list, prev) : nullptr;
  }
  return nullptr;
}

int LIST_foreach(LockedList* list, ListVisitFn fn, void* user) {
  uint32_t old;
  void* at;
  {
    Guard g(list);
    // Clears the changed bit so that this walk sees only changes made from here on, and remembers
    // the earlier value for an enclosing walk.
    old = list->flags.fetch_and(~LIST_CHANGED, std::memory_order_relaxed) & LIST_CHANGED;
    at = list->head;
  }
  int calls = 0;
  int result = -1;
  // The links are read under the lock, the function runs without it; any
  // change of the list (or a 0 result) ends the walk.
  while (at) {
    ++calls;
    if (fn(at, user) == 0) Changed(list);
    Guard g(list);
    // Checked before the item's link is read, because the function may have removed or freed the
    // item. If the function returns 0 for the second item, the result is 2.
    if (list->flags.load(std::memory_order_relaxed) & LIST_CHANGED) {
      result = calls;
      break;
    }
    at = Next(at);
  }
  // Gives back a change recorded before this walk began, so a walk nested in another one does not
  // hide it from the outer walk.
  list->flags.fetch_or(old, std::memory_order_relaxed);
  return result;
}

int LIST_foreachlocked(LockedList* list, ListVisitFn fn, void* user) {
  Guard g(list);
  // The re-entrant lock stays held for the whole walk, so other threads cannot change the list;
  // the function itself still can, and that ends the walk.
  return LIST_foreach(list, fn, user);
}

void LIST_sort(LockedList* list, ListCompareFn compare) {
  Guard g(list);
  int n = list->count.load(std::memory_order_relaxed);
  // Selection sort in place: each pass moves the smallest unmoved item to the tail. For 3, 1, 2
  // the list becomes 3, 2, 1, then 3, 1, 2, then 1, 2, 3.
  for (int pass = 0; pass < n; ++pass) {
    // The first n - pass items have not been moved yet.
    int remaining = n - pass;
    void* candidate = list->head;
    void* candidatePrev = nullptr;
    void* prev = list->head;
    void* at = Next(list->head);
    for (int i = 1; i < remaining && at; ++i) {
      // The strict comparison keeps the earliest of equal items, so equal items retain their
      // order.
      if (compare(at, candidate) < 0) {
        candidate = at;
        candidatePrev = prev;
      }
      prev = at;
      at = Next(at);
    }
    UnlinkAfter(list, candidatePrev);
    SetNext(candidate, nullptr);
    if (list->tail)
      SetNext(list->tail, candidate);
    else
      list->head = candidate;
    list->tail = candidate;
    // Balances the decrement in UnlinkAfter, since the item is put back.
    ++list->count;
  }
}

void LIST_lock(LockedList* list) { MUTEX_lock(list->lock); }
void LIST_unlock(LockedList* list) { MUTEX_unlock(list->lock); }
