// The file-name part of a path.
#pragma once

// The part after the last "/", "\" or ":", or the whole path.
const char* PATH_filename(const char* path);
