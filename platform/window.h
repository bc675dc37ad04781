// The platform's view of the program's one top-level window.
//
// The game makes its window and hands it over with setmainwindow; its window
// procedure passes every message to callmessagehandler first, which looks
// the message up in a sorted table of up to 128 handlers. The default
// handlers keep a queue of typed keys and a key-down table, track the mouse
// position and area, keep the screen saver away in full screen and answer
// the window's focus, close and system messages. Beside them stand the
// single-instance check and the screen-saver settings.
#pragma once

#include <cstdint>

#include "os/window.h"

struct WindowRecord {
  int32_t width;
  int32_t height;
  os::WindowHandle window;  // the main window
  os::WindowHandle focus;   // the window the input devices bind to
  int32_t fullscreen;       // 1 full screen, 0 windowed
  int32_t originx;          // client origin in screen coordinates (windowed)
  int32_t originy;
  int32_t owned;  // 1 made by openmainwindow, 0 adopted by setmainwindow
};

// A handler returns 1 when it handled the message (the window procedure then
// returns *result); anything else lets the caller go on.
using MessageHandler = int (*)(WindowRecord* record, os::WindowHandle window, uint32_t message,
                               os::WParam wparam, os::LParam lparam, os::LResult* result);
// (qualifier, key) -> non-zero to swallow the key.
using KeyHookCallback = int (*)(int qualifier, int key);
using WindowChangeCallback = void (*)(int what);
using QuitCallback = void (*)();
using BusyHook = void (*)(int busy);

constexpr int WINDOW_MAXHANDLERS = 128;
constexpr int WINDOW_KEYQUEUESIZE = 32;
// Private message: the layer's own loop destroys the main window.
constexpr uint32_t WINDOW_MSG_DESTROYREQUEST = 1126;
// Answer to a power broadcast: the request is denied.
constexpr os::LResult WINDOW_POWERDENY = 0x424D5144;

void setmainwindow(os::WindowHandle window, os::WindowHandle focus, int fullscreen);
bool callmessagehandler(os::WindowHandle window, uint32_t message, os::WParam wparam, os::LParam lparam,
                        os::LResult* result);
// 1 when set, replaced or removed (null handler); 0 when the table is full.
int setmessagehandler(uint32_t message, MessageHandler handler);
MessageHandler getmessagehandler(uint32_t message);
void enablemessagehandlers();
void disablemessagehandlers();

os::WindowHandle getmainwindow();
os::WindowHandle getfocuswindow();
const WindowRecord* getwindowrecord();
int iswindowactive();
int iswindowlayerup();

bool postmainwindowmessage(uint32_t message, os::LParam lparam, os::WParam wparam, int notify);

// Global keyboard hooks do not exist here: the callback is kept, nothing is
// ever offered to it.
void setkeyhookcallback(int option, KeyHookCallback callback);
void clearkeyhookcallback();

// Key queue: entries hold a character or key code in bits 16-31 and a scan
// code in bits 0-7. getkey/peekkey return the code in bits 0-15 and the scan
// code in bits 16-23, 0 when no key waits.
void setkeyqueuesize(int size);
void queuekey(int code, int scan);
uint32_t getkey();
uint32_t peekkey();
// Key-down table (128 bytes, 1 = down) indexed by scan code.
const uint8_t* getkeydowntable();
// A 128-byte map applied to every scan code taken from a key message (null:
// none), and raw-scan mode (key downs queue the bare scan code).
void setscancodemap(const uint8_t* map);
void setrawscanmode(int on);

// Mouse in client coordinates; buttons 1 left, 2 right, 4 middle.
void setmousearea(int minx, int miny, int maxx, int maxy);
void resetmousearea();
void warpmouse(int x, int y);
void getmousewindowstate(int* buttons, int* x, int* y);

void screensaver(int on);
void restorescreensaver();

// Lock lights cannot be switched from here: both do nothing.
void setkeylock(int kind, int on);
void numlockoff();

// True when another instance runs (it has been asked to raise its window);
// with exit set the program then leaves through systemexit.
bool singleinstance(const char* name, int exit);

// The layer's own window path (the game adopts its window instead).
os::WindowHandle openmainwindow(int width, int height, int fullscreen);
void closemainwindow();
void placewindow(int x, int y, int width, int height);
void centrewindow(int width, int height);
// Dispatches every pending message of the thread to its window; the quit
// message calls the quit callback, or without one leaves through systemexit.
// Returns the number of messages dispatched.
int pumpmainwindow();

void setwindowchangecallback(WindowChangeCallback callback);
void setquitcallback(QuitCallback callback);
BusyHook setbusyhook(BusyHook hook);

// Returns the layer to its state at program start (tests).
void WINDOW_resetstate();
