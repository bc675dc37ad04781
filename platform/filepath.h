// Paths of the file layer.
//
// Paths arrive from code, settings and data with "\" or "/" between their
// components. Before any system call the file layer turns every "\" into "/",
// and a loose file opens as it would on Windows: the exact name first, then
// each component matched without regard to letter case (ASCII letters).
//
// Drive letters: Linux has none, so every mounted volume gets a letter of its
// own, from "C" upwards in the order the program first meets it; a volume
// stands for what a drive was, and its letter picks the device queue (device
// number = letter - 64). Paths holding "|" (archive members) have no drive.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int FILE_MAXPATH = 260;  // buffer size for a path, terminator included

// Turns every "\" into "/" in place; returns the path.
char* FILEPATH_normalize(char* path);

// The path as the system should see it: "\" turned into "/", and every
// component that does not exist with its exact spelling replaced by the first
// entry of its folder (in byte order) that equals it ignoring letter case.
// Components that match nothing are kept as written, so the result also names
// a file still to be created. True when the whole path names an existing
// entry; false (with the best spelling found) otherwise, and false with an
// empty buffer when the result does not fit.
bool FILEPATH_resolve(const char* path, char* out, size_t outSize);

// True when a path taken from outside input stays inside the folder it is
// meant for: not empty, relative (no leading separator, no drive "X:"), and
// without ".." components.
bool FILEPATH_isconfined(const char* path);

// folder + "/" + relative into out, refusing (false, empty out) a relative
// path that is not confined or a result that does not fit.
bool FILEPATH_joinconfined(const char* folder, const char* relative, char* out, size_t outSize);

// The full path name of a path: made absolute against the working folder,
// "\" turned into "/", "." and ".." components and repeated separators
// folded; letter case as written. On failure (no working folder, or a result
// longer than the buffer) the path itself is copied, cut to the buffer, and
// the result is false.
bool FILE_fullpathname(const char* path, char* buffer, size_t length);

// Upper-case drive letter of the path's full path name ("." for null); 0 for
// paths holding "|" and when no letter is free for a new volume.
int FILE_pathdrive(const char* path);

// Upper-case drive letter of the volume with the system's device number
// st_dev (a file already open is placed by its own status, with no further
// look-up of its path); 0 when no letter is free for a new volume.
int FILE_volumedrive(uint64_t device);

// Device queue of a path: 0 for paths holding "|" and without a drive,
// else the drive letter - 64 (1 to 26).
int FILE_pathdevice(const char* path);

// The root of a path into out (FILE_MAXPATH bytes): the mount point of the
// volume that holds the path's full path name, ending in "/" ("X:" and
// "\\server\share" prefixes are plain names here, not roots). Empty when none
// can be found.
void FILE_rootof(const char* path, char* out);

// The letter of the volume that holds the path's root, 0 when none.
int FILE_drivenumber(const char* path);

// Free bytes available to the caller on the volume that holds root (the
// working folder for null or empty), 0 on failure.
uint64_t FILE_diskfree(const char* root);
