// System messages: message boxes (always on top, warning icon) whose texts
// come from the language database, with built-in fallbacks.
#pragma once

#include <cstdint>

// Message indexes and their language-database text ids (4055, 4056, 4057,
// 4058, 8295, 8934, 7999).
enum SysMsgIndex {
  SYSMSG_NOTINSTALLED = 0,
  SYSMSG_COLOURDEPTH = 2,
  SYSMSG_PAGEFILE = 3,  // "{0}": the megabytes
  SYSMSG_GRAPHICSCARD = 4,
  SYSMSG_DIRECTX = 6,
};
constexpr int SYSMSG_COUNT = 7;
extern const int32_t SYSMSG_textIds[SYSMSG_COUNT];

// Button sets: 0 abort/retry/ignore, 1 OK, 2 OK/cancel, 3 retry/cancel, 4
// yes/no, 5 yes/no/cancel.
enum SysMsgButtons {
  SYSMSG_BUTTONS_ABORTRETRYIGNORE = 0,
  SYSMSG_BUTTONS_OK = 1,
  SYSMSG_BUTTONS_OKCANCEL = 2,
  SYSMSG_BUTTONS_RETRYCANCEL = 3,
  SYSMSG_BUTTONS_YESNO = 4,
  SYSMSG_BUTTONS_YESNOCANCEL = 5,
};
// Kinds: 1 always leaves the program (a fatal message), 2 leaves on cancel,
// 3 on abort, 4 on no; others return the answer.
enum SysMsgKind {
  SYSMSG_KIND_FATAL = 1,
  SYSMSG_KIND_CANCELEXITS = 2,
  SYSMSG_KIND_ABORTEXITS = 3,
  SYSMSG_KIND_NOEXITS = 4
};
// Answers.
enum SysMsgAnswer {
  SYSMSG_ABORT = 0,
  SYSMSG_RETRY = 1,
  SYSMSG_IGNORE = 2,
  SYSMSG_OK = 3,
  SYSMSG_CANCEL = 4,
  SYSMSG_YES = 5,
  SYSMSG_NO = 6,
};

// The product year, the first "%d" of every system message.
constexpr int SYSMSG_YEAR = 2005;

// The wide text of a message in the language (none: the default text
// language, else the system's, else the language database's default). From
// the language database when it is there, else the built-in row of the
// language (English for others). Every "%d" takes the next of the numbers
// 2005 and 280; the text is no format string otherwise. The text lives in one
// shared buffer that the next call overwrites.
const char16_t* SYSMSG_getText(int index, const char* language);

// Shows the box (caption none: the window title) and returns the answer; the
// kinds above leave the program with exit code 1. Without a display the text
// goes to standard error and the answer is the int setting
// "SYSTEM_MESSAGE_ANSWER" (an answer code above; by default the set's
// cautious choice: abort, OK, cancel, cancel, no, cancel).
int SYSMSG_show(const char16_t* caption, const char16_t* text, int buttons, int kind);

// printf-style text on the console, formatted into 8192 bytes.
int LOG_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The caption of system messages while no window title is set.
void SYSMSG_setCaption(const char* caption);
