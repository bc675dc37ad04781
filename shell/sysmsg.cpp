// System messages and the console log.
#include "shell/sysmsg.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "os/msgbox.h"
#include "os/window.h"
#include "platform/exit.h"
#include "platform/settings.h"
#include "platform/strings.h"
#include "render/sgr/frame.h"
#include "shell/db/dbfile.h"
#include "shell/db/languagedb.h"
#include "shell/langchoice.h"

// Turns a message index into text, shows texts in a message box and, for some kinds, ends the
// program. SYSMSG_getText picks a language, reads the text from the language database or a
// built-in row, and writes it through FormatNumbers into the shared g_text. SYSMSG_show takes text
// from its caller, translates answers between the SYSMSG codes and the message box's codes, and
// leaves through Leave when kind and answer call for it. LOG_printf stands apart and writes to
// standard output.
const int32_t SYSMSG_textIds[SYSMSG_COUNT] = {4055, 4056, 4057, 4058, 8295, 8934, 7999};

namespace {

// Counted in UTF-16 units, the closing zero included, so a text holds at most 1023.
constexpr int kTextUnits = 1024;
char16_t g_text[kTextUnits];
char g_caption[128] = "KIVO 2005";

struct FallbackRow {
  const char* code;
  const char* text;
};
// The search in SYSMSG_getText starts from the first row, so English must stay there to serve
// unknown codes.
const FallbackRow kFallbacks[] = {
    {"eng", "KIVO %d is not installed correctly. Please reinstall."},
    {"fre", "KIVO %d est mal installé. Merci de renouveler l'opération."},
    {"ger", "KIVO %d ist nicht korrekt installiert. Bitte neu installieren."},
    {"ita", "KIVO %d non è installato correttamente. Installalo di nuovo."},
    {"spa", "KIVO %d no se encuentra instalado correctamente. Instálalo otra vez."},
    {"swe", "KIVO %d är inte rätt installerat. Ominstallera."},
    {"dut", "KIVO %d is niet goed geïnstalleerd. Installeer het spel nogmaals."},
    {"por", "KIVO %d não foi instalado corretamente. Por favor, reinstale."},
    {"bra", "O KIVO %d não foi instalado corretamente. Por favor, reinstale."},
    {"pol", "KIVO %d nie jest prawidlowo zainstalowana. Prosze powtórzyc instalacje."},
    {"kor", "KIVO %d is not installed correctly. Please reinstall."},
};

// Codes compare as the language's text comparison does for ASCII letters.
bool SameCode(const char* a, const char* b) {
  // Only a-z is folded. A shorter code differs where it ends: "en" against "eng" compares 0 with
  // 'G'.
  for (;; ++a, ++b) {
    char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
    char y = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 32) : *b;
    if (x != y) return false;
    if (!x) return true;
  }
}

// Puts the pattern into g_text with each "%d" replaced by the next number
// ("%%" gives "%"; any other "%" stays as it is). The pattern is never a
// printf format: texts from the database are data.
void FormatNumbers(const char16_t* pattern, const int* numbers, int count) {
  int out = 0;
  int next = 0;
  // Drops what does not fit and keeps the last unit free for the closing zero.
  auto put = [&](char16_t c) {
    if (out < kTextUnits - 1) g_text[out++] = c;
  };
  for (const char16_t* p = pattern; *p; ++p) {
    // Tested before "%d", so "%%d" comes out as a literal "%d" and uses up no number.
    if (p[0] == u'%' && p[1] == u'%') {
      put(u'%');
      ++p;
    } else if (p[0] == u'%' && p[1] == u'd' && next < count) {
      // The longest int, "-2147483648", needs 12 bytes with its zero.
      char digits[16];
      std::snprintf(digits, sizeof digits, "%d", numbers[next++]);
      for (const char* d = digits; *d; ++d) put(static_cast<char16_t>(*d));
      ++p;
    } else {
      // A "%d" beyond the last number also lands here and is copied as it stands.
      put(*p);
    }
  }
  g_text[out] = 0;
}

int DefaultAnswer(int buttons) {
  switch (buttons) {
    case SYSMSG_BUTTONS_ABORTRETRYIGNORE:
      return SYSMSG_ABORT;
    case SYSMSG_BUTTONS_OK:
      return SYSMSG_OK;
    case SYSMSG_BUTTONS_YESNO:
      return SYSMSG_NO;
    // The sets that reach this all have a cancel button; yes/no has none, hence its own case.
    default:
      return SYSMSG_CANCEL;
  }
}

int ToSystemAnswer(int answer) {
  switch (answer) {
    case SYSMSG_ABORT:
      return os::MSGBOX_IDABORT;
    case SYSMSG_RETRY:
      return os::MSGBOX_IDRETRY;
    case SYSMSG_IGNORE:
      return os::MSGBOX_IDIGNORE;
    case SYSMSG_OK:
      return os::MSGBOX_IDOK;
    case SYSMSG_YES:
      return os::MSGBOX_IDYES;
    case SYSMSG_NO:
      return os::MSGBOX_IDNO;
    default:
      return os::MSGBOX_IDCANCEL;
  }
}

int FromSystemAnswer(int answer) {
  switch (answer) {
    case os::MSGBOX_IDOK:
      return SYSMSG_OK;
    case os::MSGBOX_IDABORT:
      return SYSMSG_ABORT;
    case os::MSGBOX_IDRETRY:
      return SYSMSG_RETRY;
    case os::MSGBOX_IDIGNORE:
      return SYSMSG_IGNORE;
    case os::MSGBOX_IDYES:
      return SYSMSG_YES;
    case os::MSGBOX_IDNO:
      return SYSMSG_NO;
    default:
      // Any unknown result counts as cancel, which ends the program for SYSMSG_KIND_CANCELEXITS.
      return SYSMSG_CANCEL;
  }
}

// The exit path of a message that leaves the program: the application
// shell's exit, with the code of a failed run.
[[noreturn]] void Leave() { systemexitcode(1); }

}  // namespace

const char16_t* SYSMSG_getText(int index, const char* language) {
  if (index < 0 || index >= SYSMSG_COUNT) index = 0;
  SettingsStore* settings = SettingsStore::Instance();
  SystemString code;
  if (language) {
    code = SystemString(language);
  } else if (settings->IsInitialised() && settings->GetString("OPTIONS/DEFAULT_TEXT_LANGUAGE")) {
    code = SystemString(settings->GetString("OPTIONS/DEFAULT_TEXT_LANGUAGE"));
  } else if (LANG_systemLanguage()) {
    code = SystemString(LANG_systemLanguage());
  } else {
    code = LanguageDb::GetDefaultLanguage();
  }

  static const int kNumbers[2] = {SYSMSG_YEAR, 280};
  if (settings->IsInitialised() && LANG_isDatabaseAvailable()) {
    LanguageDb* db = LanguageDb::Instance();
    db->SetLanguage(code.Text());  // kept as it is when the code is not available
    SystemString text = db->GetString(SYSMSG_textIds[index]);
    // An empty text falls through to the built-in rows.
    if (text.Length() > 0) {
      SystemWideString wide = text.ToWide();
      FormatNumbers(wide.Text(), kNumbers, 2);
      return g_text;
    }
  }
  // The row depends on the language alone, so every index gives the not-installed text here, as in
  // "KIVO 2005 is not installed correctly. Please reinstall."
  const FallbackRow* row = &kFallbacks[0];
  for (const FallbackRow& r : kFallbacks)
    if (SameCode(r.code, code.Text())) row = &r;
  SystemWideString wide = SystemString(row->text).ToWide();
  FormatNumbers(wide.Text(), kNumbers, 1);
  return g_text;
}

int SYSMSG_show(const char16_t* caption, const char16_t* text, int buttons, int kind) {
  // An unknown button set is turned into a fatal message, so the program ends whatever the answer.
  if (buttons < 0 || buttons > 5) {
    buttons = SYSMSG_BUTTONS_ABORTRETRYIGNORE;
    kind = SYSMSG_KIND_FATAL;
  }
  SystemString captionText = caption ? SystemWideString(caption).ToUTF8() : SystemString(g_caption);
  SystemString bodyText = text ? SystemWideString(text).ToUTF8() : SystemString("");

  // A fatal message takes down the renderer and the database before the box appears, but only from
  // the main thread; on another thread both are left alone.
  if (kind == SYSMSG_KIND_FATAL && DB_isMainThread()) {
    if (SGR_isInitialized()) SGR_shutdown();
    DB_shutdown();
  }

  SettingsStore* settings = SettingsStore::Instance();
  int headless = DefaultAnswer(buttons);
  if (settings->IsInitialised() && settings->Exists("SYSTEM_MESSAGE_ANSWER")) {
    int v = settings->GetInt("SYSTEM_MESSAGE_ANSWER");
    // A setting outside 0..6 is ignored: 3 answers OK, while 9 leaves the set's default.
    if (v >= SYSMSG_ABORT && v <= SYSMSG_NO) headless = v;
  }
  bool cursor = os::IsVideoUp();
  if (cursor) os::ShowPointer(true);
  int answer = FromSystemAnswer(
      os::ShowMessageBox(captionText.Text(), bodyText.Text(), buttons, ToSystemAnswer(headless)));
  if (cursor) os::ShowPointer(false);

  switch (kind) {
    case SYSMSG_KIND_FATAL:
      // Leave does not return, so control cannot run on into the next case.
      Leave();
    case SYSMSG_KIND_CANCELEXITS:
      if (answer == SYSMSG_CANCEL) Leave();
      break;
    case SYSMSG_KIND_ABORTEXITS:
      if (answer == SYSMSG_ABORT) Leave();
      break;
    case SYSMSG_KIND_NOEXITS:
      if (answer == SYSMSG_NO) Leave();
      break;
    default:
      break;
  }
  return answer;
}

void SYSMSG_setCaption(const char* caption) {
  // Passed as an argument, a "%" in the caption is plain text. Null empties the caption, and
  // longer ones are cut to 127 bytes.
  std::snprintf(g_caption, sizeof g_caption, "%s", caption ? caption : "");
}

int LOG_printf(const char* format, ...) {
  char buffer[8192];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::fputs(buffer, stdout);
  std::fflush(stdout);
  // This is the full formatted length, not what was printed: a text of 9000 characters prints 8191
  // and returns 9000.
  return n;
}
