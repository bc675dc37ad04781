// Message boxes on SDL.
#include "os/msgbox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "os/window.h"

namespace os {
namespace {

// Read by HasDisplay alone. Clearing it does not claim a display; it hands the decision back to
// the checks there.
bool g_forceHeadless = false;

struct Button {
  int answer;
  const char* label;
};

// Points *buttons at a static table, so the rows outlive the call, and returns its length. Row
// order matters: ShowMessageBox ties Return to the first row and Escape to the last, so with
// kYesNo Return answers Yes and Escape answers No.
int ButtonsOf(int set, const Button** buttons) {
  static const Button kAbortRetryIgnore[] = {
      {MSGBOX_IDABORT, "Abort"}, {MSGBOX_IDRETRY, "Retry"}, {MSGBOX_IDIGNORE, "Ignore"}};
  static const Button kOk[] = {{MSGBOX_IDOK, "OK"}};
  static const Button kOkCancel[] = {{MSGBOX_IDOK, "OK"}, {MSGBOX_IDCANCEL, "Cancel"}};
  static const Button kRetryCancel[] = {{MSGBOX_IDRETRY, "Retry"}, {MSGBOX_IDCANCEL, "Cancel"}};
  static const Button kYesNo[] = {{MSGBOX_IDYES, "Yes"}, {MSGBOX_IDNO, "No"}};
  static const Button kYesNoCancel[] = {
      {MSGBOX_IDYES, "Yes"}, {MSGBOX_IDNO, "No"}, {MSGBOX_IDCANCEL, "Cancel"}};
  switch (set) {
    case MSGBOX_ABORTRETRYIGNORE:
      *buttons = kAbortRetryIgnore;
      return 3;
    case MSGBOX_OKCANCEL:
      *buttons = kOkCancel;
      return 2;
    case MSGBOX_RETRYCANCEL:
      *buttons = kRetryCancel;
      return 2;
    case MSGBOX_YESNO:
      *buttons = kYesNo;
      return 2;
    case MSGBOX_YESNOCANCEL:
      *buttons = kYesNoCancel;
      return 3;
    default:
      *buttons = kOk;
      return 1;
  }
}

const char* AnswerName(int answer) {
  switch (answer) {
    case MSGBOX_IDOK:
      return "OK";
    case MSGBOX_IDCANCEL:
      return "Cancel";
    case MSGBOX_IDABORT:
      return "Abort";
    case MSGBOX_IDRETRY:
      return "Retry";
    case MSGBOX_IDIGNORE:
      return "Ignore";
    case MSGBOX_IDYES:
      return "Yes";
    case MSGBOX_IDNO:
      return "No";
    default:
      return "?";
  }
}

bool HasDisplay() {
  if (g_forceHeadless) return false;
  // Once video is up its own state decides. The environment counts only before that, and a
  // variable set to an empty string is taken as unset.
  if (IsVideoUp()) return !IsHeadless();
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

// The answer is not checked against the button set: a number AnswerName does not know prints as
// "?" and is still returned.
int Headless(const char* caption, const char* text, int answer) {
  std::fprintf(stderr, "[message box] %s: %s [%s]\n", caption ? caption : "", text ? text : "",
               AnswerName(answer));
  std::fflush(stderr);
  return answer;
}

}  // namespace

int ShowMessageBox(const char* caption, const char* text, int buttons, int headlessAnswer) {
  if (!HasDisplay()) return Headless(caption, text, headlessAnswer);
  const Button* set;
  int count = ButtonsOf(buttons, &set);
  // Three entries match the largest set ButtonsOf hands out; a set with more buttons needs a
  // larger array.
  SDL_MessageBoxButtonData data[3];
  for (int i = 0; i < count; ++i) {
    data[i].flags = 0;
    data[i].buttonid = set[i].answer;
    data[i].text = set[i].label;
  }
  data[0].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  // In the one-button OK set, count - 1 is 0 and both defaults land on the same entry, hence |= to
  // keep the Return flag.
  data[count - 1].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  SDL_MessageBoxData box = {};
  box.flags = SDL_MESSAGEBOX_WARNING;
  box.title = caption ? caption : "";
  box.message = text ? text : "";
  box.numbuttons = count;
  box.buttons = data;
  int answer = 0;
  if (SDL_ShowMessageBox(&box, &answer) != 0) return Headless(caption, text, headlessAnswer);
  // A negative answer becomes MSGBOX_IDCANCEL even for a set without a Cancel button, such as
  // Yes/No, so callers must expect it.
  return answer < 0 ? MSGBOX_IDCANCEL : answer;  // closed without a button
}

void SetMessageBoxHeadless(bool headless) { g_forceHeadless = headless; }
bool IsMessageBoxHeadless() { return !HasDisplay(); }

}  // namespace os
