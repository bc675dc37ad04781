/*
 * Keeps the installed input object and focus query; with none installed, callers get a built-in
 * default object and focus counts as kept.
 */
#include "shell/loop_input.h"

namespace {

LoopInput g_defaultInput;
LoopInput* g_input = nullptr;
LoopFocusQueryFn g_focusQuery = nullptr;

}  // namespace

LoopInput* LOOP_getInput() { return g_input ? g_input : &g_defaultInput; }

LoopInput* LOOP_setInput(LoopInput* input) {
  LoopInput* old = g_input;
  g_input = input;
  return old;
}

bool LOOP_isFocusLost() { return g_focusQuery && g_focusQuery(); }

void LOOP_setFocusQuery(LoopFocusQueryFn fn) { g_focusQuery = fn; }
