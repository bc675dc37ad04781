/*
 * Binds caller-owned arrays to a render method's variables and runs the method over them.
 * SetRenderMethod has to come first, because FindVariable and the setters built on it look names
 * up in the method of the last record given. The bindings wait in userVarData_, and Draw copies
 * them into the call record before the method runs. The model record holds two lists kept in step,
 * one entry in each per successful SetRenderMethod call, and Draw walks them side by side.
 */
#include "vorn/gfx/dynamicmodel.h"

#include <cstring>
#include <new>

#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"

namespace VORN {

template <typename T>
bool ModelListAdd(ModelList<T>* list, T* entry, const char* tag) {
  // The new block is filled before the old one is freed, so a failed Alloc leaves the list as it
  // was. Free needs the old capacity, which is why the field is overwritten last.
  if (list->count == list->capacity) {
    const uint32_t capacity = list->capacity ? list->capacity * 2 : 16;
    auto** grown = static_cast<T**>(Alloc(capacity * static_cast<uint32_t>(sizeof(T*)), tag));
    if (!grown) return false;
    if (list->count) std::memcpy(grown, list->entries, list->count * sizeof(T*));
    if (list->entries) Free(list->entries, list->capacity * static_cast<uint32_t>(sizeof(T*)));
    list->entries = grown;
    list->capacity = capacity;
  }
  list->entries[list->count++] = entry;
  return true;
}

template <typename T>
void ModelListFree(ModelList<T>* list) {
  if (list->entries) Free(list->entries, list->capacity * static_cast<uint32_t>(sizeof(T*)));
  *list = ModelList<T>{0, 0, nullptr};
}

template bool ModelListAdd<Geoprim>(ModelList<Geoprim>*, Geoprim*, const char*);
template bool ModelListAdd<DynamicModel>(ModelList<DynamicModel>*, DynamicModel*, const char*);
template void ModelListFree<Geoprim>(ModelList<Geoprim>*);
template void ModelListFree<DynamicModel>(ModelList<DynamicModel>*);

namespace {

// The name list ends with a null entry. No method or no list counts as 0 variables.
uint32_t VariableCount(const RenderMethod* method) {
  uint32_t n = 0;
  if (const Ptr32<const char>* names = method ? method->variableNames.get() : nullptr) {
    while (names[n]) ++n;
  }
  return n;
}

}  // namespace

// At least one byte, so a method without variables still has a block.
uint32_t DynamicModel::SavedBytes(uint32_t n) { return n ? n * static_cast<uint32_t>(sizeof(SavedVariable)) : 1u; }

DynamicModel::DynamicModel() {
  void* block = Alloc(sizeof(DynamicModelRecord), "Dynamic Model record");
  if (!block) return;
  record_ = new (block) DynamicModelRecord{};
  record_->matrix.SetIdentity();
}

DynamicModel::~DynamicModel() { Release(); }

bool DynamicModel::SetRenderMethod(Geoprim* record) {
  if (!record_ || !record) return false;
  const uint32_t n = VariableCount(record->method.get());
  auto* saved = static_cast<SavedVariable*>(Alloc(SavedBytes(n), "mUserVarData"));
  if (!saved) return false;
  // All that can fail comes before the model's own fields change, so a failed call leaves the
  // earlier method in use. If only the second add fails, the first list is one entry ahead and is
  // stepped back.
  if (!ModelListAdd(&record_->geoprims, record, "Dynamic Model Geoprim list") ||
      !ModelListAdd<DynamicModel>(&record_->draws, nullptr, "Dynamic Model Draw Array list")) {
    Free(saved, SavedBytes(n));
    if (record_->geoprims.count > record_->draws.count) --record_->geoprims.count;
    return false;
  }
  if (userVarData_) Free(userVarData_, SavedBytes(parameterCount_));
  userVarData_ = saved;
  parameterCount_ = n;
  geoprim_ = record;
  RenderVariable* vars = record->Variables();
  // Size 0 makes Draw leave the variable's count alone until SetVariable names an element size.
  for (uint32_t i = 0; i < n; ++i) saved[i] = {vars[i].data.get(), 0};
  return true;
}

bool DynamicModel::SetPrimitiveType(uint32_t type) {
  if (type < 1 || type > 5) return false;
  type_ = type;
  // A line strip (3) carries one vertex over to the next primitive, a triangle strip (5) two,
  // lists none.
  overlap_ = type == 3 ? 1 : type == 5 ? 2 : 0;
  limit_ = kLimit;
  return true;
}

int32_t DynamicModel::FindVariable(const char* name) const {
  if (!geoprim_ || !name) return -1;
  const Ptr32<const char>* names = geoprim_->method->variableNames.get();
  for (uint32_t i = 0; i < parameterCount_; ++i) {
    if (std::strcmp(names[i].get(), name) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

bool DynamicModel::SetParametersVariable(const char* name) {
  const int32_t i = FindVariable(name);
  if (i < 0) return false;
  parametersVariable_ = i;
  return true;
}

bool DynamicModel::SetCountVariable(const char* name) {
  const int32_t i = FindVariable(name);
  if (i < 0) return false;
  countVariable_ = i;
  return true;
}

bool DynamicModel::SetVariable(const char* name, void* data, uint32_t elementSize) {
  const int32_t i = FindVariable(name);
  if (i < 0) return false;
  userVarData_[i] = {data, elementSize};
  if (elementSize == 0) geoprim_->Variables()[i] = {1, data};
  return true;
}

void DynamicModel::BeginUpdate() {
  open_ = 1;
  firstDraw_ = 1;
}

void DynamicModel::EndUpdate() { open_ = 0; }

void DynamicModel::SetModelMatrix(const Matrix44& m) {
  if (record_) record_->matrix = m;
}

bool DynamicModel::Draw(uint32_t v, uint32_t i) {
  if (open_) return false;
  // Draw(20000, 0) gives 16384 vertices and 16384 indices; Draw(100, 600) keeps both numbers.
  const uint32_t c = v < limit_ ? v : limit_;
  uint32_t a = i < limit_ ? i : limit_;
  if (a == 0) a = c;
  vertices_ = c;
  indices_ = a;
  if (geoprim_) {
    RenderVariable* vars = geoprim_->Variables();
    for (uint32_t k = 0; k < parameterCount_; ++k) {
      vars[k].data = userVarData_[k].data;
      if (userVarData_[k].count != 0) vars[k].count = c;
    }
    // This follows the loop so that the index count wins over the vertex count the loop may have
    // stored.
    if (countVariable_ >= 0) vars[countVariable_].count = a;
    // The block is a member because the call record still points at it after Draw returns.
    parameters_ = {a, c, 0, firstDraw_ ? 0u : 1u};
    if (parametersVariable_ >= 0) vars[parametersVariable_] = {1, &parameters_};
  }
  if (record_) {
    ViewPort::PublishModelMatrix(record_->matrix);
    gDataFrame = 0;
    for (uint32_t k = 0; k < record_->geoprims.count; ++k) {
      // A nested model repeats its own last draw sizes under this model's matrix.
      if (DynamicModel* other = record_->draws.entries[k]) {
        other->SetModelMatrix(record_->matrix);
        other->Draw(other->vertices_, other->indices_);
      } else if (Geoprim* g = record_->geoprims.entries[k]; g && g->method) {
        RenderMethod::Run(g);
      }
    }
  }
  firstDraw_ = 0;
  return true;
}

// The lists are freed but the call records in them are not; they stay the caller's.
void DynamicModel::Release() {
  if (userVarData_) Free(userVarData_, SavedBytes(parameterCount_));
  userVarData_ = nullptr;
  parameterCount_ = 0;
  geoprim_ = nullptr;
  if (record_) {
    ModelListFree(&record_->geoprims);
    ModelListFree(&record_->draws);
    Free(record_, sizeof(DynamicModelRecord));
    record_ = nullptr;
  }
}

}  // namespace VORN
