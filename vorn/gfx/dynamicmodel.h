// Dynamic models: a render method drawn over arrays that the caller owns and
// refills (the renderer's draw arrays, the UI runtime's shapes).
//
// The caller gives the model a call record (a Geoprim with one
// RenderVariable per variable of its method), names which variables receive
// which arrays (SetVariable), and which receive the draw's parameters block
// and index count; then, between BeginUpdate and EndUpdate, rewrites the
// arrays' contents, and draws as often as it likes. Each draw sets every
// array's count to the vertex count, points the Parameters variable at
// {index count, vertex count, 0, uploaded} (uploaded 0 on the first draw
// after an update, so the method copies the arrays into its buffers once),
// publishes the model matrix and runs the method.
//
// Everything is allocated through the library's hooks when the model and
// its method are set up; a draw allocates nothing.
#pragma once

#include <cstdint>

#include "vorn/gfx/matrix.h"
#include "vorn/gfx/rendermethod.h"

namespace VORN {

class DynamicModel;

// A growable list of pointers (16 entries at first, doubling).
template <typename T>
struct ModelList {
  uint32_t capacity;
  uint32_t count;
  T** entries;
};

// What a dynamic model draws: its matrix, its call records and, beside
// them, the dynamic models drawn in their place (null for a model's own).
struct DynamicModelRecord {
  Matrix44 matrix;
  ModelList<Geoprim> geoprims;
  ModelList<DynamicModel> draws;
};

class DynamicModel {
 public:
  static constexpr uint32_t kLimit = 16384;

  // Type 1, no method, a new model record with an identity matrix.
  DynamicModel();
  DynamicModel(const DynamicModel&) = delete;
  DynamicModel& operator=(const DynamicModel&) = delete;
  ~DynamicModel();

  // The call record joins the model record's list; the method's variables
  // are counted and each one's current data pointer and count saved. False
  // when there is no memory (the record is then not kept).
  bool SetRenderMethod(Geoprim* record);
  // 1 to 5 (points, line list, line strip, triangle list, strip); false
  // and no change for any other type.
  bool SetPrimitiveType(uint32_t type);
  // The variable's index, or -1 (exact compare).
  int32_t FindVariable(const char* name) const;
  // Which variable gets the parameters block, which the index count.
  bool SetParametersVariable(const char* name);
  bool SetCountVariable(const char* name);
  // Binds data to the variable: element size 0 binds it at once (count 1);
  // otherwise it is an array whose count every draw sets.
  bool SetVariable(const char* name, void* data, uint32_t elementSize);

  void BeginUpdate();
  void EndUpdate();
  void SetModelMatrix(const Matrix44& m);

  // False (nothing drawn) while open for update. Otherwise draws
  // min(v, 16384) vertices and min(i, 16384) indices (the vertex count when
  // i is 0) and returns true.
  bool Draw(uint32_t vertices, uint32_t indices);

  // The saved variable data and the model record with its lists.
  void Release();

  uint32_t PrimitiveType() const { return type_; }
  uint32_t Overlap() const { return overlap_; }
  uint32_t VertexCount() const { return vertices_; }
  uint32_t IndexCount() const { return indices_; }
  const DrawParameters& Parameters() const { return parameters_; }
  DynamicModelRecord* Record() const { return record_; }
  Geoprim* CallRecord() const { return geoprim_; }

 private:
  struct SavedVariable {
    void* data;
    uint32_t count;  // 0: bound at once; else the array's element size
  };
  static uint32_t SavedBytes(uint32_t variables);

  uint32_t type_ = 1;
  DynamicModelRecord* record_ = nullptr;
  Geoprim* geoprim_ = nullptr;
  SavedVariable* userVarData_ = nullptr;  // "mUserVarData"
  uint32_t parameterCount_ = 0;
  uint8_t open_ = 0;
  uint32_t vertices_ = 0;
  uint32_t indices_ = 0;
  uint32_t limit_ = kLimit;
  int32_t parametersVariable_ = -1;
  int32_t countVariable_ = -1;
  uint32_t overlap_ = 0;
  uint8_t firstDraw_ = 1;
  DrawParameters parameters_ = {0, 0, 0, 0};
};

// Appends to a model list, growing it through the library's hooks (16 at
// first, then doubling). False without memory.
template <typename T>
bool ModelListAdd(ModelList<T>* list, T* entry, const char* tag);
template <typename T>
void ModelListFree(ModelList<T>* list);

}  // namespace VORN
