// Debug print channels and print devices.
//
// All diagnostic text goes through PRINT_vprint with a channel number. Each
// of the 64 channels and 8 devices can be switched on or off; the
// environment variables PRINT_CHANNEL and PRINT_DEVICE choose them at run
// time. By default only the "alert" channel prints, and only to the console.
#pragma once

#include <cstdarg>
#include <cstddef>

enum PrintChannel {
  PRINT_ALL = 0,
  PRINT_NUVEL = 1,
  PRINT_ALERT = 2,
  PRINT_GENERAL = 3,
  PRINT_MEMORY = 4,
  PRINT_CONNECTION = 5,
  PRINT_GRAPHICS = 6,
  PRINT_FILE = 7,
  PRINT_INPUT = 8,
  PRINT_SYSTEM = 9,
  PRINT_3D = 10,
  PRINT_FONT = 11,
  PRINT_CODEC = 12,
  PRINT_MATH = 13,
};

enum PrintDevice {
  PRINTDEV_NONE = 0,
  PRINTDEV_CONSOLE = 1,
  PRINTDEV_DEBUGGER = 2,
  PRINTDEV_FILELOG = 3,
};

constexpr int PRINT_MAXCHANNELS = 64;
constexpr int PRINT_MAXDEVICES = 8;
constexpr int PRINT_BUFFERSIZE = 8192;

using PrintOutputFn = void (*)(int channel, const char* text);

void PRINT_init();
void PRINT_reset();
void PRINT_vprint(int channel, const char* format, va_list args);
void PRINT_channel(int channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PRINT_alert(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PRINT_printf(int channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PRINT_vprintf(int channel, const char* format, va_list args);

void PRINT_setchannel(int channel, int on);
int PRINT_ischannelon(int channel);
void PRINT_setchannelname(int channel, const char* name);
const char* PRINT_getchannelname(int channel);

void PRINT_setdeviceon(int device, int on);
void PRINT_setdevice(int device, const char* name, PrintOutputFn output);
int PRINT_isdeviceon(int device);
int PRINT_calldevice(int device, int channel, const char* text);

// The three built-in devices.
void PRINT_console(int channel, const char* text);
void PRINT_debugger(int channel, const char* text);
void PRINTFILE_print(int channel, const char* text);
// Opens (creating or truncating) the file log. The name must stay inside the
// working folder: absolute names and ".." components are refused. Returns 1
// when the log is open.
int PRINTFILE_open(const char* name);
void PRINTFILE_close();

// A data reader's refusal, formatted into the caller's buffer (when one is
// given) as one printable line: control bytes taken from the data print as
// "?". Always false, so a reader can return it.
bool PRINT_refusal(char* error, size_t capacity, const char* format, ...);
