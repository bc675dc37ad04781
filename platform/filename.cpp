/*
 * Finds where a path's file name starts; "dir/" yields an empty string, null yields null.
 */
#include "platform/filename.h"

const char* PATH_filename(const char* path) {
  if (!path) return path;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
  return name;
}
