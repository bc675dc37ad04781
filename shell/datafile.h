// The data-file layer: resolves data-file names against the program's search
// folders (install, disc, user) and loads whole files, packed or not.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int DATAFILE_MAXFOLDER = 260;   // a search folder, its "/" included
constexpr int DATAFILE_WORKBUFFER = 521;  // a folder and a name

// The priority of the data-file layer's file operations.
constexpr int DATAFILE_PRIORITY = 100;

enum DataFileFolder { DATAFILE_INSTALL = 0, DATAFILE_DISC = 1, DATAFILE_USER = 2 };

// Sets the three search folders ("" or null for none); each gets a trailing
// "/" when it lacks one. A folder too long for 260 characters is dropped.
void DATAFILE_setFolders(const char* install, const char* disc, const char* user);
// The folders the game starts with: the working folder (the install folder,
// which holds data/) for install and disc, and the user folder
// $XDG_DATA_HOME/KIVO 2005/ (default ~/.local/share/KIVO 2005/).
void DATAFILE_initFolders();
const char* DATAFILE_getFolder(int which);

// A name that holds "|" (an archive member) or exists as given is copied
// unchanged; otherwise DATAFILE_search. The result is cut to length - 1
// characters. True when found.
bool DATAFILE_resolvePath(char* destination, const char* name, int length);
// A name whose second character is ":" is copied and counts as found;
// otherwise install, disc and user folder + name are tried in this order and
// the first that exists is taken; when none does the last candidate is left
// in the destination (false). Names with ".." components or a leading "/" are
// never searched (copied, false). The destination holds capacity bytes.
bool DATAFILE_search(char* destination, int capacity, const char* name);
// Resolves the buffer's name in place (through a 521-character work buffer),
// copying back at most length - 1 characters.
bool DATAFILE_resolveInPlace(char* buffer, int length);

bool DATAFILE_exists(const char* name);
// 0 for a missing file.
uint32_t DATAFILE_size(const char* name);
// Runs the sync tasks once, then writes the file; true on success.
bool DATAFILE_save(const char* name, const void* buffer, uint32_t size);
// Opens the resolved archive for member access (FILE_openbigfile with the
// mode as its record flags); the handle, 0 on failure.
int32_t DATAFILE_open(const char* name, int mode);
bool DATAFILE_close(int32_t handle);
void* DATAFILE_loadDirectory(const char* name, uint32_t flags, uint32_t* length);
// Opens a file for reading (open flags 1); the handle, or 0.
int32_t DATAFILE_openRead(const char* path);

// The state of a two-stage load.
struct DataFileLoad {
  int32_t handle = 0;
  int32_t op = 0;  // the queued read, 0 when none
  uint32_t fileSize = 0;
  uint32_t readSize = 0;
  uint8_t* readBuffer = nullptr;
  bool ownsReadBuffer = false;
  const char* tagPrefix = nullptr;
  char path[DATAFILE_MAXFOLDER] = {};
  uint32_t flags = 0;
  uint32_t* sizeOut = nullptr;
  void* destination = nullptr;
  uint32_t destinationSize = 0;
  bool decompress = false;
};

// Stage 1: resolves the name, opens and sizes the file through the file
// queue (waiting, with the sync tasks running), takes the read buffer
// (MEM_allocprefixed with the tag prefix and the path; a temporary one when
// unpacking) and queues the read of the whole file, which runs on the
// device's thread while the caller goes on. False when the file cannot be
// opened, is empty or no buffer can be had; nothing is left open then.
bool DATAFILE_beginLoad(DataFileLoad* load, const char* tagPrefix, const char* name, uint32_t flags,
                        uint32_t* sizeOut, void* buffer, uint32_t bufferSize, bool decompress);
// Stage 2: waits for the read (running the sync tasks), checks that every
// byte came, closes and unpacks; the data, or null. A file that unpacks (or,
// unpacking a plain file, copies) to more than the caller's buffer holds
// gives null and an alert line naming the file and both sizes; the size
// out-parameter then holds the size the data needs.
void* DATAFILE_finishLoad(DataFileLoad* load);

void* DATAFILE_loadWhole(const char* tagPrefix, const char* name, uint32_t flags, uint32_t* sizeOut,
                         void* buffer, uint32_t bufferSize, bool decompress);
void* DATAFILE_load(const char* tag, const char* name, uint32_t flags, bool decompress);
// Into the caller's buffer (tag "FILE", no unpacking); the bytes read.
uint32_t DATAFILE_loadInto(const char* name, void* buffer, uint32_t size);
void* DATAFILE_loadSized(const char* tag, const char* name, uint32_t flags, uint32_t* sizeOut,
                         bool decompress);
