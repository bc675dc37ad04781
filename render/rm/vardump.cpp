/*
 * Prints the variable block by including the symbol table with macros that turn its entries into
 * statements, one text line each. Overload resolution on Value picks the format from the member's
 * type, so a new type in the table needs an overload here. The once-a-run wrapper checks the
 * setting, opens the file and hands it to the printer.
 */
#include "render/rm/vardump.h"

#include <cstdint>

#include "platform/print.h"
#include "platform/settings.h"
#include "render/rm/varblock.h"

namespace {

bool g_dumped = false;

void Put(std::FILE* f, float v) { std::fprintf(f, " %.9g", static_cast<double>(v)); }

void Value(std::FILE* f, const int32_t& v) { std::fprintf(f, " %d", static_cast<int>(v)); }
void Value(std::FILE* f, const float& v) { Put(f, v); }
void Value(std::FILE* f, const MathMat4& m) {
  for (const auto& row : m.m)
    for (float v : row) Put(f, v);
}
// Taking the array by reference keeps its length; as a plain pointer it would convert to void* and
// print only "set".
template <size_t N>
void Value(std::FILE* f, const float (&a)[N]) {
  for (float v : a) Put(f, v);
}
template <size_t N>
void Value(std::FILE* f, const MathMat4 (&a)[N]) {
  for (const MathMat4& m : a) Value(f, m);
}
void Value(std::FILE* f, const RMPlayerRecord&) { std::fputs(" record", f); }
void Value(std::FILE* f, const RMSmallFlagRecord&) { std::fputs(" record", f); }
void Value(std::FILE* f, void* const& p) { std::fputs(p ? " set" : " null", f); }

}  // namespace

void RM_dumpVariableBlock(std::FILE* f) {
  if (!f) return;
#define RM_SYMBOL_VAR(name, path)  \
  std::fputs(name " =", f);        \
  Value(f, RM_vars.path);          \
  std::fputc('\n', f);
#define RM_SYMBOL_SLOT(name, path) \
  std::fputs(name " =", f);        \
  Value(f, RM_rmad.path);          \
  std::fputc('\n', f);
#define RM_SYMBOL_FN(name, fn) std::fputs(name " = function\n", f);
#define RM_SYMBOL_EMPTY(name) std::fputs(name " = function\n", f);
#include "render/rm/symbols.inc"
#undef RM_SYMBOL_VAR
#undef RM_SYMBOL_SLOT
#undef RM_SYMBOL_FN
#undef RM_SYMBOL_EMPTY
}

void RM_dumpVariablesOnce() {
  if (g_dumped || Settings_GetInt("RM_DUMP_VARIABLES") != 1) return;
  // Set before the open, so a failed open alerts once and is not retried.
  g_dumped = true;
  std::FILE* f = std::fopen("rmvars.txt", "w");
  if (!f) {
    PRINT_alert("render: rmvars.txt could not be written\n");
    return;
  }
  RM_dumpVariableBlock(f);
  std::fclose(f);
}
