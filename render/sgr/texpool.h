// The scene renderer's texture pool and texture pages.
//
// Scene textures arrive as shape files. Each shape names the page it belongs
// to in its layout text (an "o" block "TXLY,code,mode,mips,w,h,word,x"): a
// page is either one shape used as it is (modes 1 and 2) or a composite
// image into which several shapes are copied at the position stored in their
// headers (mode 0), with mip-maps. Owned page images live in one block, the
// pool, used as a stack: the pixel data of every image (behind its 16-byte
// header) starts on a 128-byte boundary and freeing a page moves the images
// above it down. A page set is the list of pages built from one texture set;
// identical pages are shared between sets by reference count. Pages are
// looked up by four-character codes (first character in the highest byte).
//
// Limits: 256 page records, 64 pages a set, 32 members a page, 128 page
// sets. Going past one is refused with one log line; a page whose image does
// not fit the pool gets the default shape. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/shape.h"

namespace VORN {
class TAR;
}

constexpr int SGR_MAXTEXTURERECORDS = 256;
constexpr int SGR_MAXPAGESPERSET = 64;
constexpr int SGR_MAXPAGEMEMBERS = 32;
constexpr int SGR_MAXPAGESETS = 128;
constexpr uint32_t SGR_FONTPAGECODE = 0x666F6E74;  // "font"

struct SGRTexturePool {
  uint8_t* base;
  uint8_t* end;
  uint8_t* next;
  int32_t used;
  int32_t size;
};

struct SGRPageMember {
  uint32_t code;
  uint32_t word;
};

struct SGRTextureRecord {
  NuvelShape::Shape* image;
  uint32_t code;
  SGRPageMember members[SGR_MAXPAGEMEMBERS];
  int32_t memberCount;
  VORN::TAR* tar;
  int32_t references;
  const void* source;
  uint8_t owned;
  uint8_t inUse;
  // Ours: the page's mode, the bytes its image takes in the pool (a
  // multiple of 128), and the member shapes as built (for the sharing test
  // of members whose word is 0).
  uint8_t mode;
  uint32_t poolBytes;
  const NuvelShape::Shape* memberShapes[SGR_MAXPAGEMEMBERS];
};

struct SGRPageSet {
  SGRTextureRecord* pages[SGR_MAXPAGESPERSET];
  int32_t count;
  char name[4];
};

// One shape file handed to the page builder: its data and length.
struct SGRPageFile {
  const void* data;
  size_t bytes;
};

// --- The pool.
// Class 0: 1 MB, class 1: 10 MB. A second call frees the first pool. False
// (and no pool) when the block cannot be had.
bool SGR_createTexturePool(int sizeClass);
// Frees every page, then the pool.
void SGR_freeTexturePool();
const SGRTexturePool* SGR_getTexturePool();  // null without a pool
// Bump allocation: address + offset is a multiple of alignment; null when
// the pool is missing or full.
void* SGR_allocTextureMemory(size_t size, int alignment, int offset);

// --- Records and page sets.
SGRTextureRecord* SGR_newTextureRecord(uint32_t code, const void* source);
SGRTextureRecord* SGR_getTextureRecord(int index);  // tests; null past the table
int SGR_getTextureRecordCount();                    // records in use
SGRPageSet* SGR_createPageSet(const char* name, const void* source, int fileCount, const SGRPageFile* files);
// After some of a set's files were reloaded: each page the files make
// replaces the set's page of that code (a page the set lacks is appended).
// Members of the old page that the files do not hold stay in it. An
// identical page made elsewhere is shared; else a page no other set uses is
// rebuilt where its image lies (textures unbound and bound again around
// it) when the new image fits there, and a new page is made otherwise. The
// old page loses the set's reference (freed at 0). The texture overrides of
// `sceneObject` (an SGRObject, or null) follow a replaced page.
void SGR_rebuildPageSet(SGRPageSet* set, int fileCount, const SGRPageFile* files, void* sceneObject);
SGRTextureRecord* SGRTEX_getTexture(const SGRPageSet* set, uint32_t code);
void SGR_getPageSize(const SGRTextureRecord* page, int* width, int* height);
// The member's rectangle from the image's bar block; false (and a warning)
// when it is not there.
bool SGR_getPageRect(const SGRTextureRecord* page, uint32_t member, int* x, int* y, int* width, int* height);
SGRTextureRecord* SGR_createFontPage(SGRPageSet* set, int width, int height, uint32_t colour, int shapeType,
                                     int mipmaps, const void* source);
SGRTextureRecord* SGR_createFontPage16(SGRPageSet* set, int width, int height, uint32_t colour, int mipmaps,
                                       const void* source);
void SGR_freePage(SGRTextureRecord* page);
void SGR_freeAllPages();
// The scene's pages go (SGR_deleteObjects): SGR_freeAllPages.
void SGR_freeTexturePages();

// --- Building blocks.
// An empty page image in the pool: bits per pixel by type, mip count
// floor(log2(min(w, h))) when mip-maps are wanted. Null when the type is
// unknown or the pool is full. `bytes` receives the pool bytes taken.
NuvelShape::Shape* SGR_makeEmptyPage(int width, int height, int shapeType, int mipmaps, uint32_t* bytes);
int SGR_pageMipCount(int width, int height, int mipmaps);
// Makes every level below the first from the one above by 2 x 2 averaging.
void SGR_buildMipMaps(NuvelShape::Shape* shape);

// Reads a layout text of `length` bytes (a NUL ends it early): 1 read, 0
// not a layout text, -1 a malformed one.
struct SGRLayout {
  uint32_t code;
  int mode;
  int mipmaps;
  int width;
  int height;
  uint32_t word;
};
int SGR_parseLayout(const char* text, size_t length, SGRLayout* out);

// --- Flags from the card check and the shell.
// Unpack packed shapes (no DXT1 textures), convert 32-bit shapes to 4-4-4-4
// (no 32-bit ARGB textures).
void SGR_setTextureConversions(int unpackPacked, int convert32Bit);
int SGR_mustUnpackTextures();
int SGR_mustConvert32BitTextures();
void SGR_setHalfSizeTextures(int flag);
int SGR_getHalfSizeTextures();

// --- Binding. Models and draw arrays join through a hook pair each (up to
// 8): unbind points their textures at the default shape, rebind binds the
// pages again. Unbinding also releases the pages' TARs.
using SGRTextureHook = void (*)();
bool SGR_addTextureBindHooks(SGRTextureHook unbind, SGRTextureHook rebind);
void SGR_removeTextureBindHooks(SGRTextureHook unbind, SGRTextureHook rebind);
void SGR_unbindAllTextures();
void SGR_rebindAllTextures();
