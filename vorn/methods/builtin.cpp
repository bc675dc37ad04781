/*
 * Looks up a render method by exact name in a fixed table of six addresses and returns the object
 * itself, not a copy, or null when no name matches.
 */
#include "vorn/methods/builtin.h"

#include <cstring>

// Made by pcodeasm from the .rm sources (vorn/methods/CMakeLists.txt).
extern VORN::RenderMethod g_DAGouraud;
extern VORN::RenderMethod g_DATexture;
extern VORN::RenderMethod g_TextureJex;
extern VORN::RenderMethod g_Particle;
extern VORN::RenderMethod g_Gouraud;
extern VORN::RenderMethod g_Texture;

namespace VORN {

RenderMethod* BuiltinMethod(const char* name) {
  static RenderMethod* const kMethods[] = {&g_DAGouraud, &g_DATexture, &g_TextureJex,
                                           &g_Particle,  &g_Gouraud,   &g_Texture};
  // strcmp needs a real string, so null counts as not found.
  if (!name) return nullptr;
  for (RenderMethod* m : kMethods) {
    if (std::strcmp(m->name.get(), name) == 0) return m;
  }
  return nullptr;
}

}  // namespace VORN
