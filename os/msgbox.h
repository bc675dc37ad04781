// Message boxes: SDL's message box, always with the warning icon. Without a
// display (SDL's dummy driver, no X11 or Wayland display, or forced for
// tests) the caption and text go to standard error and the answer is the one
// the caller gives for that case.
#pragma once

namespace os {

// Button sets, as the system numbers them.
enum MessageBoxButtons {
  MSGBOX_ABORTRETRYIGNORE = 0,
  MSGBOX_OK = 1,
  MSGBOX_OKCANCEL = 2,
  MSGBOX_RETRYCANCEL = 3,
  MSGBOX_YESNO = 4,
  MSGBOX_YESNOCANCEL = 5,
};

// Answers, as the system numbers them.
enum MessageBoxAnswer {
  MSGBOX_IDOK = 1,
  MSGBOX_IDCANCEL = 2,
  MSGBOX_IDABORT = 3,
  MSGBOX_IDRETRY = 4,
  MSGBOX_IDIGNORE = 5,
  MSGBOX_IDYES = 6,
  MSGBOX_IDNO = 7,
};

// Shows a topmost box with the UTF-8 caption and text and the buttons of the
// set (a set outside 0-5 shows OK); returns the answer. headlessAnswer is
// returned (and printed) when no box can be shown.
int ShowMessageBox(const char* caption, const char* text, int buttons, int headlessAnswer);

// Forces the headless form (tests).
void SetMessageBoxHeadless(bool headless);
bool IsMessageBoxHeadless();

}  // namespace os
