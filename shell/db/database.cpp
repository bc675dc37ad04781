// The engine object, its reference, and the overlay holder.
#include "shell/db/database.h"

#include <cstring>
#include <new>

#include "shell/db/dbimage.h"
#include "shell/db/dbmemory.h"

namespace dbmem {

// A spare is handed out without looking at size, so each kind must stand for one fixed block size.
// The spare still carries the header written when it was first allocated, which is why only the
// pointer past kHeader is worked out here.
void* AllocKept(int kind, size_t size) {
  REDUX::DatabaseEngine* engine = DbContext::GetCurrent();
  DbAllocator* allocator = DbContext::GetAllocator();
  // The context's allocator can differ from the current engine's, as when Create has set a new
  // allocator while the old engine is still current. The spare belongs to the engine's allocator,
  // so it is used only when the two agree.
  if (engine && allocator == engine->Allocator()) {
    if (auto* block = static_cast<uint8_t*>(engine->TakeSpare(kind))) return block + kHeader;
  }
  return AllocTagged(size);
}

void FreeKept(int kind, void* object) {
  if (!object) return;
  uint8_t* block = static_cast<uint8_t*>(object) - kHeader;
  DbAllocator* allocator;
  std::memcpy(&allocator, block, sizeof allocator);
  // The engine current now: the object's own may be gone (a result outlives
  // its query), and a block is only kept by an engine of its allocator.
  REDUX::DatabaseEngine* engine = DbContext::GetCurrent();
  // KeepSpare refuses when the kind's single place is taken or the allocators differ. The block
  // then goes back to the allocator named in its own header, not to the context's.
  if (engine && engine->KeepSpare(kind, block, allocator)) return;
  allocator->Free(block);
}

}  // namespace dbmem

namespace REDUX {

// ------------------------------------------------------------- DatabaseEngine

DbTable* DatabaseEngine::FindOverlay(DbHandle tableHeader) const {
  for (int s = 1; s < kSlots; ++s) {
    if (overlays_[s] && overlays_[s]->TableHeader() == tableHeader) return overlays_[s];
  }
  return nullptr;
}

// A table without an overlay has no deleted image records, so the answer is then false.
bool DatabaseEngine::IsImageRecordDeleted(DbHandle imageBlock, int i) const {
  DbTable* table = FindOverlay(DbRecordBlock{imageBlock}.GetHeader());
  return table && table->IsImageRecordDeleted(i);
}

void DatabaseEngine::InstallOverlay(DbTable* table) {
  if (!table) return;
  int slot = table->Slot();
  // Installing the table already in its slot stops here, so it does not gain a second reference.
  // Slot 0 belongs to the root directory and is refused.
  if (slot <= 0 || slot >= kSlots || overlays_[slot] == table) return;
  // The engine takes a reference of its own; the caller still has to release the one it holds.
  table->AddRef();
  if (overlays_[slot]) overlays_[slot]->Release();
  overlays_[slot] = table;
}

// ------------------------------------------------------------------- Database

Database::Database(DatabaseEngine* engine) : engine_(engine) {
  if (engine_) ++engine_->refCount_;
}

// The new engine is counted before the old one is released, and equal engines skip both steps, so
// self-assignment leaves the count unchanged.
Database& Database::operator=(const Database& other) {
  if (other.engine_ != engine_) {
    if (other.engine_) ++other.engine_->refCount_;
    Release();
    engine_ = other.engine_;
  }
  return *this;
}

bool Database::Create(DbReader* reader, DbAllocator* allocator, void* buffer, int bufferSize, int pageSize) {
  DbContext::SetAllocator(allocator);
  void* block = allocator ? allocator->Alloc(sizeof(DatabaseEngine)) : nullptr;
  DatabaseEngine* engine = nullptr;
  if (block) {
    engine = new (block) DatabaseEngine();
    engine->allocator_ = allocator;
    // SetCurrent copies the engine's allocator into the context, so allocator_ must be set before
    // this call.
    DbContext::SetCurrent(engine);
    engine->store_.Init(reader, buffer, bufferSize, pageSize);
  }
  // Releasing the last reference to the old engine runs Destroy, which makes that engine current
  // and then forgets it. The new engine therefore has to be made current again afterwards. Its
  // count starts at 1, which is this reference.
  Release();
  engine_ = engine;
  if (engine_) DbContext::SetCurrent(engine_);
  return engine_ != nullptr;
}

void Database::ResetImage(void* buffer, int bufferSize, int pageSize) {
  if (DbPageStore* store = MakeCurrent()) store->Reset(buffer, bufferSize, pageSize);
}

void Database::SetReader(DbReader* reader) {
  DbPageStore* store = MakeCurrent();
  if (!store) return;
  // The buffer and page size stay; the store is reset so nothing paged from
  // the old reader is used again.
  void* buffer = store->Buffer();
  int bufferSize = store->BufferSize();
  int pageSize = store->RequestedPageSize();
  store->SetReader(reader);
  store->Reset(buffer, bufferSize, pageSize);
}

void Database::Destroy(DatabaseEngine* engine) {
  // The overlays are released with their own engine and allocator in the context, whichever engine
  // was current before.
  DbContext::SetCurrent(engine);
  for (int s = DatabaseEngine::kSlots - 1; s >= 1; --s) {
    if (engine->overlays_[s]) {
      engine->overlays_[s]->Release();
      engine->overlays_[s] = nullptr;
    }
  }
  engine->store_.Close();
  // Copied out because the engine's fields cannot be read once its destructor has run, and its own
  // block is freed after that.
  DbAllocator* allocator = engine->allocator_;
  // Emptied after the overlays and the store, since a block dropped during their release could
  // still be kept as a spare while this engine is current.
  for (void*& spare : engine->spares_) {
    if (spare && allocator) allocator->Free(spare);
    spare = nullptr;
  }
  DbContext::Forget(engine);
  engine->~DatabaseEngine();
  if (allocator) allocator->Free(engine);
}

int Database::FindTable(const char* name) const { return MakeCurrent() ? DbDirectory::FindTable(name) : -1; }

DbHandle Database::GetBlock(const char* name) const {
  return MakeCurrent() ? DbDirectory::GetBlock(name) : DB_NOHANDLE;
}

DbHandle Database::GetBlockAt(int index) const {
  return MakeCurrent() ? DbDirectory::GetBlockAt(index) : DB_NOHANDLE;
}

DbHandle Database::GetTableHeader(const char* tableName) const {
  const DbTableLayout* layout = MakeCurrent() ? DbDirectory::FindLayout(tableName) : nullptr;
  return layout ? layout->header : DB_NOHANDLE;
}

DbTable* Database::GetTable(const char* tableName) const {
  int index = FindTable(tableName);
  // Directory index 0 lives in slot 1, so index 30 uses slot 31 and a higher index has no slot. An
  // empty reference also leaves here, because FindTable gives -1, so engine_ is not null below.
  if (index < 0 || index + 1 >= DatabaseEngine::kSlots) return nullptr;
  DbTable* table = engine_->overlays_[index + 1];
  if (table) table->AddRef();
  return table;
}

void Database::InstallOverlay(DbTable* table) const {
  if (MakeCurrent()) engine_->InstallOverlay(table);
}

DbTable* Database::FindOverlay(DbHandle tableHeader) const {
  return MakeCurrent() ? engine_->FindOverlay(tableHeader) : nullptr;
}

bool Database::IsImageRecordDeleted(DbHandle imageBlock, int i) const {
  return MakeCurrent() && engine_->IsImageRecordDeleted(imageBlock, i);
}

}  // namespace REDUX
