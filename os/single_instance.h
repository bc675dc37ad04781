// One running copy per user: a lock file held with flock in the runtime
// folder, and a Unix socket beside it on which the running copy listens. A
// second copy finds the lock taken, connects, asks the first to raise its
// window and is told when that has been done. The first copy serves only
// peers of its own user id.
#pragma once

#include <string>

namespace os {

// Called on the listening thread when a peer asks for the window.
using RaiseRequestFn = void (*)(void* arg);

enum SingleInstanceResult {
  INSTANCE_UNCHECKED = -1,  // no runtime folder or lock: nothing could be checked
  INSTANCE_FIRST = 0,       // the lock is ours; the socket listens
  INSTANCE_OTHER = 1,       // another copy holds the lock (it was asked to raise)
};

// The per-user runtime folder: $XDG_RUNTIME_DIR when it is an absolute path to
// a folder of ours that nobody else may enter, else /tmp/kivo-runtime-<uid>
// made with mode 0700. False when neither can be had.
bool RuntimeFolder(std::string* out);

// The file name a program name gives: letters, digits, '.', '-' and '_' kept,
// everything else '_', at most 64 characters, never starting with '.'.
std::string InstanceFileName(const char* name);

// The lock file that SingleInstanceAcquire takes for a name (the runtime
// folder when folder is null); empty when there is no runtime folder.
std::string SingleInstanceLockFile(const char* name, const char* folder);

// Takes the lock "<name>.lock" in the folder (the runtime folder when null)
// and listens on "<name>.sock", or asks the holder to raise its window.
int SingleInstanceAcquire(const char* name, const char* folder, RaiseRequestFn fn, void* arg);
// Stops listening and gives the lock back.
void SingleInstanceRelease();

}  // namespace os
