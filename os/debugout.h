// Debugger output stand-in: the text a Windows build would hand to the
// attached debugger goes to the standard error stream here.
#pragma once

namespace os {

// Writes the text as it stands (no line feed added) to the debugger output.
void DebugOutput(const char* text);

// Ends the process at once with the given code, without running any handler.
[[noreturn]] void ImmediateExit(int code);

}  // namespace os
