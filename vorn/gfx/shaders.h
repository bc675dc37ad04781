// Vertex and pixel shader records: the tokens a shader was made from, kept
// so that the shader can be deleted when the device is lost and made again
// when it is reset. Records with equal tokens share one device shader and
// one count of users. The tokens are the caller's and are not copied.
#pragma once

#include <cstdint>

namespace VORN {

class VertexShaderRecord {
 public:
  // A shader from `declaration` (up to its end token 0xFFFFFFFF) and
  // `function` (`functionWords` tokens), shared with an equal record.
  VertexShaderRecord(const uint32_t* declaration, const uint32_t* function, uint32_t functionWords);
  // The fixed-function form: the handle is the vertex format code and no
  // shader is made.
  explicit VertexShaderRecord(uint32_t fvf);
  ~VertexShaderRecord();
  VertexShaderRecord(const VertexShaderRecord&) = delete;
  VertexShaderRecord& operator=(const VertexShaderRecord&) = delete;

  uint32_t handle = 0;
  const uint32_t* declaration = nullptr;
  const uint32_t* function = nullptr;
  bool fixedFunction = false;
  uint32_t* users = nullptr;  // shared with the records of the same shader
  VertexShaderRecord* next = nullptr;
  VertexShaderRecord* prev = nullptr;
  uint32_t functionWords = 0;

  // Device lost: every shader record lowers its count, the shader deleted
  // at 0 (handle 0). Device reset: every record with tokens makes (or
  // shares) its shader again.
  static void ReleaseAll();
  static void RecreateAll();
  static VertexShaderRecord* Head();

 private:
  void Make();
  void Drop();
};

class PixelShaderRecord {
 public:
  // `words` bounds the function (up to its end token 0x0000FFFF).
  PixelShaderRecord(const uint32_t* function, uint32_t words);
  ~PixelShaderRecord();
  PixelShaderRecord(const PixelShaderRecord&) = delete;
  PixelShaderRecord& operator=(const PixelShaderRecord&) = delete;

  const uint32_t* function = nullptr;
  uint32_t words = 0;
  uint32_t handle = 0;
  uint32_t refs = 0;
  PixelShaderRecord* next = nullptr;
  PixelShaderRecord* prev = nullptr;

  static void ReleaseAll();
  static void RecreateAll();

 private:
  void Make();
  void Drop();
};

}  // namespace VORN
