/*
 * Turns a player's look into a face texture through queued file loads. GAMEFACE_requestFiles
 * queues the base face and then the pieces; the completions compose them into the record's
 * faceImage, and the last piece calls Finish, which makes the texture page. GAMEFACE_install later
 * moves that page to the figure's object and clears the dirty flag. All of it shares the records
 * in g_set, whose step is both the count of pieces done and the kind of the next one, so the
 * completions must arrive in the order queued.
 */
#include "render/face/gameface.h"

#include <cstdio>
#include <cstring>

#include "platform/asynchloader.h"
#include "platform/memory.h"
#include "platform/shape_convert.h"
#include "platform/shape_dxt.h"
#include "render/face/compose.h"
#include "render/rm/rmplayer.h"
#include "render/rm/varblock.h"
#include "render/sgr/debug.h"
#include "render/sgr/loader.h"
#include "render/sgr/objects.h"
#include "render/sgr/texpool.h"

namespace {

GameFaceRecord* g_set = nullptr;

constexpr int kPriority = 4;
constexpr uint32_t kLoadFlags = 0x100;
constexpr int kBuildNowRequests = 20;
constexpr int kPieces = GAMEFACE_KINDS;
// Finished faces as the graphics library takes them: block-packed with
// 1-bit alpha at quality 25, or 1:5:5:5 when textures must be unpacked.
constexpr int kUnpackedType = 126;
constexpr int kDxtMode = 1, kDxtQuality = 25;

struct KindName {
  const char* name;
  bool styled;  // brows and facial hair: by style and colour
};
// Indexed by kind, so the order must match the GAMEFACE_KIND_* numbers; the files' two-digit
// prefix is this index + 1.
constexpr KindName kKinds[kPieces] = {{"mouth", false}, {"cheeks", false}, {"nose", false},
                                      {"forehead", false}, {"ears", false}, {"age", false},
                                      {"brows", true}, {"facial_hair", true}, {"eyes", false}};

// A completion can carry a record of a set that has since been destroyed. Anything outside the
// present set gives null, and the caller then only cleans up.
GameFaceRecord* RecordOf(uintptr_t user) {
  auto* r = reinterpret_cast<GameFaceRecord*>(user);
  if (!g_set || r < g_set || r >= g_set + GAMEFACE_FIGURES) return nullptr;
  return r;
}

void Release(void* data) {
  if (!data) return;
  if (AsynchLoader* loader = AsynchLoader::Instance()) loader->ReleaseFile(data);
}

// Skin 3 shares tone 1 with skin 0, although its base face file has a number of its own.
int Tone(int skin) { return ((skin % 3) + 3) % 3 + 1; }

// The piece's file: kind k's choice (the style for brows and facial hair,
// with their colour), age one file a tone.
void PieceFile(const RMPlayerRecord& p, int kind, char* out, int size) {
  // The extra colours stand in the opposite order to the kinds: facial hair (kind 7) reads entry 0
  // and brows (kind 6) entry 1.
  const RMHeadMorphInfo& face = p.headMorphInfo;
  const int colour = kind == GAMEFACE_KIND_BROWS ? face.extraChoices[1]
                     : kind == GAMEFACE_KIND_FACIAL_HAIR ? face.extraChoices[0]
                                                         : 0;
  GAMEFACE_pieceFileName(kind, Tone(p.skinValue), face.pieceChoices[kind], colour, out, size);
}

// The face's tenth file has come: the composed image becomes a texture page.
void Finish(GameFaceRecord* r, int figure) {
  // The image leaves the record before anything can fail, so GAMEFACE_freeImages cannot free it a
  // second time.
  NuvelShape::Shape* face = r->faceImage;
  r->faceImage = nullptr;
  if (!face) {
    SGR_log("GAMEFACE: figure %d has no base face; it keeps its own\n", figure);
    return;
  }
  // 1.
  NuvelShape::Shape* converted =
      SGR_mustUnpackTextures() ? SHAPE_convert(face, kUnpackedType) : SHAPE_dxtpack(face, kDxtMode, kDxtQuality);
  // The face is a block from the game's allocator, hence MEM_free; the converted shape goes back
  // through SHAPE_free.
  MEM_free(face);
  if (!converted) {
    SGR_log("GAMEFACE: figure %d's face could not be converted\n", figure);
    return;
  }
  // 2. Memory of the previous face is reused only when the new one fits.
  const size_t bytes = SHAPE_chainsize(converted);
  void* destination = r->reusableImage;
  if (destination && SHAPE_chainsize(r->reusableImage) < bytes) destination = nullptr;
  if (!destination) destination = SGR_allocTextureMemory(bytes, 128, 16);
  r->reusableImage = nullptr;
  if (!destination) {
    SGR_log("GAMEFACE: no texture memory for figure %d's face\n", figure);
    SHAPE_free(converted);
    return;
  }
  // 3.
  SGR_unbindAllTextures();
  // The destination may be the memory of the figure's previous texture, so the copy is made while
  // textures are unbound.
  NuvelShape::Shape* image = SHAPE_copychain(destination, converted);
  SGR_rebindAllTextures();
  SHAPE_free(converted);
  // 4.
  SGRTextureRecord* page = SGR_newTextureRecord(GAMEFACE_TEXTURE, "plr");
  if (!page) return;
  page->image = image;
  r->facePage = page;
}

}  // namespace

void GAMEFACE_createSet() {
  if (g_set) return;
  auto* set = static_cast<GameFaceRecord*>(
      MEM_alloc("GAMEFACE::match face records", sizeof(GameFaceRecord) * GAMEFACE_FIGURES, 0));
  if (!set) {
    SGR_log("GAMEFACE: no room for the match face records\n");
    return;
  }
  std::memset(set, 0, sizeof(GameFaceRecord) * GAMEFACE_FIGURES);
  // Dirty with step 0: GAMEFACE_install refuses such a record until all nine pieces have been
  // counted.
  for (int i = 0; i < GAMEFACE_FIGURES; ++i) set[i].dirty = 1;
  g_set = set;
}

GameFaceRecord* GAMEFACE_getSet() { return g_set; }

void GAMEFACE_markDirty(int figure) {
  // Only the flag changes; step may still be 9 from the last build. GAMEFACE_requestFiles must run
  // before the next GAMEFACE_install, which would otherwise clear the flag with no new page to put
  // on.
  if (g_set && figure >= 0 && figure < GAMEFACE_FIGURES) g_set[figure].dirty = 1;
}

void GAMEFACE_baseFileName(int skin, char* out, int size) {
  std::snprintf(out, static_cast<size_t>(size), "00_morphbaseface_%d.fsh", skin + 1);
}

void GAMEFACE_pieceFileName(int kind, int tone, int choice, int colour, char* out, int size) {
  if (kind < 0 || kind >= kPieces) {
    if (size > 0) out[0] = 0;
    return;
  }
  // Kind 6, style 2, tone 1, colour 3 gives "07_brows3_1_0004.fsh"; kind 2, choice 4, tone 2 gives
  // "03_nose_2_0005.fsh". Age ignores its choice here, as that sets the blend percent instead.
  const KindName& k = kKinds[kind];
  if (k.styled)
    std::snprintf(out, static_cast<size_t>(size), "%02d_%s%d_%d_%04d.fsh", kind + 1, k.name, choice + 1, tone,
                  colour + 1);
  else
    std::snprintf(out, static_cast<size_t>(size), "%02d_%s_%d_%04d.fsh", kind + 1, k.name, tone,
                  kind == GAMEFACE_KIND_AGE ? 1 : choice + 1);
}

void GAMEFACE_requestFiles(const RMPlayerRecord* player, int figure) {
  if (!g_set || !player || figure < 0 || figure >= GAMEFACE_FIGURES) return;
  GameFaceRecord* r = &g_set[figure];
  // 1.
  r->step = 0;
  // The pointer is kept, not a copy: the player record must stay alive until the last completion,
  // which reads the skin and age choice from it.
  r->player = player;
  // 2.
  AsynchLoader* loader = AsynchLoader::Instance();
  if (!loader) return;
  const auto user = reinterpret_cast<uintptr_t>(r);
  char path[96];
  GAMEFACE_baseFileName(player->skinValue, path, sizeof path);
  // The base face goes first because the pieces are drawn on it. GAMEFACE_onPiece is not told its
  // kind, so the loop below must queue the pieces in kind order.
  loader->LoadFileTagged(path, kPriority, kLoadFlags, GAMEFACE_onBaseFace, user, false);
  for (int kind = 0; kind < kPieces; ++kind) {
    PieceFile(*player, kind, path, sizeof path);
    loader->LoadFileTagged(path, kPriority, kLoadFlags, GAMEFACE_onPiece, user, false);
  }
}

void GAMEFACE_onBaseFace(void* data, uint32_t bytes, int32_t, uintptr_t user) {
  GameFaceRecord* r = RecordOf(user);
  // No step is counted for the base face. The pieces still count up to nine without it, and Finish
  // then reports the missing face.
  if (!data) return;
  NuvelShape::Shape* unpacked = GAMEFACE_unpackImage(data, bytes);
  Release(data);
  if (!r || !unpacked) {
    if (r) SGR_log("GAMEFACE: figure %d's base face is malformed\n", static_cast<int>(r - g_set));
    if (unpacked) SHAPE_free(unpacked);
    return;
  }
  const size_t size = SHAPE_chainsize(unpacked);
  // The copy puts the face in a block of the game's allocator, which is what Finish and
  // GAMEFACE_freeImages release.
  auto* face = static_cast<NuvelShape::Shape*>(MEM_allocaligned("UNPACKED_BASE_FACE", size, 128, 16, 256));
  if (face) {
    SHAPE_copychain(face, unpacked);
    if (r->faceImage) MEM_free(r->faceImage);
    r->faceImage = face;
  }
  SHAPE_free(unpacked);
}

void GAMEFACE_onPiece(void* data, uint32_t bytes, int32_t, uintptr_t user) {
  GameFaceRecord* r = RecordOf(user);
  if (!r) {
    Release(data);
    return;
  }
  if (data) {
    int x = 0, y = 0;
    NuvelShape::Shape* piece = GAMEFACE_unpackImage(data, bytes, &x, &y);
    Release(data);
    // Without a base face there is nothing to draw on.
    if (piece && r->faceImage && r->player && r->step >= 0 && r->step < kPieces) {
      const RMPlayerRecord& p = *r->player;
      GAMEFACE_composePiece(r->faceImage, piece, x, y, r->step, GAMEFACE_skinBrightness(p.skinValue, p.skinShade),
                            GAMEFACE_agePercent(p.skinValue, p.headMorphInfo.pieceChoices[GAMEFACE_KIND_AGE]));
    }
    if (piece) SHAPE_free(piece);
  }
  // Counted even when the load or the unpacking failed; otherwise later pieces would be taken for
  // the wrong kind and the face would never finish.
  if (++r->step == kPieces) Finish(r, static_cast<int>(r - g_set));
}

void GAMEFACE_takeOldPage(int figure) {
  if (!g_set || figure < 0 || figure >= GAMEFACE_FIGURES) return;
  GameFaceRecord* r = &g_set[figure];
  SGRObject* object = RMPLAYER_getModel(figure);
  SGRPageSet* set = object ? SGR_findObjectPageSet(object, GAMEFACE_SET_MARK) : nullptr;
  SGRTextureRecord* page = set ? SGRTEX_getTexture(set, GAMEFACE_TEXTURE) : nullptr;
  // With more than one reference the image is still in use elsewhere, so Finish must allocate new
  // memory.
  r->reusableImage = page && page->references == 1 ? page->image : nullptr;
  if (!page || page->references <= 0) return;
  if (--page->references == 0) {
    // The image stays for the new face: the page goes without it.
    page->image = nullptr;
    page->poolBytes = 0;
    SGR_freePage(page);
  }
}

void GAMEFACE_buildAll(const RMPlayerRecord* players, bool keepOld) {
  if (!g_set || !players) return;
  for (int i = 0; i < GAMEFACE_FIGURES; ++i) {
    if (!players[i].gameFace || !g_set[i].dirty) continue;
    GAMEFACE_requestFiles(&players[i], i);
    if (!keepOld) GAMEFACE_takeOldPage(i);
  }
}

void GAMEFACE_buildNow(const RMPlayerRecord* player, int figure) {
  if (!g_set || !player || figure < 0 || figure >= GAMEFACE_FIGURES) return;
  if (!player->gameFace || !g_set[figure].dirty) return;
  AsynchLoader* loader = AsynchLoader::Instance();
  // If the request list is refused, the record stays dirty and a later call can try again.
  if (!loader || !loader->InitRequests(kBuildNowRequests)) return;
  GAMEFACE_requestFiles(player, figure);
  // Must come before the flush: Finish runs from the completions and looks for the reusable memory
  // there.
  GAMEFACE_takeOldPage(figure);
  loader->Flush(nullptr, false);
  loader->FreeRequests();
}

void GAMEFACE_install(SGRObject* object, const RMPlayerRecord* player, int figure) {
  if (!g_set || !object || !player || figure < 0 || figure >= GAMEFACE_FIGURES) return;
  GameFaceRecord* r = &g_set[figure];
  if (!player->gameFace || !r->dirty || r->step < kPieces) return;
  SGRTextureRecord* page = r->facePage;
  // The page is handed over once; a second install finds the record clean and returns early.
  r->facePage = nullptr;
  // Cleared even when the build gave no page, so a failed face is not tried again until it is
  // marked dirty.
  r->dirty = 0;
  if (!page) return;  // told when the face finished: the figure keeps its own
  SGRPageSet* set = SGR_findObjectPageSet(object, GAMEFACE_SET_MARK);
  if (set) {
    int at = -1;
    for (int k = 0; k < set->count && at < 0; ++k)
      if (set->pages[k] && set->pages[k]->code == GAMEFACE_TEXTURE) at = k;
    if (at >= 0) {
      set->pages[at] = page;
    } else if (set->count < SGR_MAXPAGESPERSET) {
      set->pages[set->count++] = page;
    } else {
      SGR_log("GAMEFACE: figure %d's page set is full\n", figure);
    }
  }
  // This and the override below run even when the set is absent or full, so the object's models
  // still get the new face.
  if (page->memberCount < SGR_MAXPAGEMEMBERS) page->members[page->memberCount++] = SGRPageMember{GAMEFACE_TEXTURE, 0};
  SGR_overrideTexture(object, GAMEFACE_TEXTURE, page);
}

void GAMEFACE_freeImages() {
  if (!g_set) return;
  for (int i = 0; i < GAMEFACE_FIGURES; ++i) {
    if (g_set[i].faceImage) MEM_free(g_set[i].faceImage);
    // Cleared so that a second call frees nothing, and pieces that arrive later find no face to
    // draw on and are only counted.
    g_set[i].faceImage = nullptr;
  }
}

void GAMEFACE_destroySet() {
  if (!g_set) return;
  GAMEFACE_freeImages();
  MEM_free(g_set);
  // From here RecordOf turns away late completions, and GAMEFACE_createSet can make a new set.
  g_set = nullptr;
}
