/*
 * Composes a player's face in a CPU buffer from slots filled out of the archive, and swaps that
 * buffer with the image of the figure's page. Control runs from Create through RequestAllFiles and
 * the loader's completion into Index; until the slots are filled, Build has no base face to start
 * from. Page looks the record up afresh from the object last given to Build, so restoring and
 * applying need an earlier Build. Wherever page->image changes, textures are unbound first and
 * rebound afterwards.
 */
#include "render/face/gamefacefe.h"

#include <cstring>
#include <new>

#include "platform/asynchloader.h"
#include "platform/allocator.h"
#include "platform/memory.h"
#include "render/face/compose.h"
#include "render/face/gameface.h"
#include "render/rm/varblock.h"
#include "render/sgr/debug.h"
#include "render/sgr/objects.h"
#include "render/sgr/texpool.h"

namespace {

GameFaceTexFE* g_feFaces = nullptr;
constexpr const char* kFeArchive = "gamefaceFE.big";
constexpr int kFeArchivePriority = 4;

// Each fault of the data is told once a run: a face is built again at
// every edit.
bool g_toldCut = false, g_toldOutside = false, g_toldBad = false;

// The caller owns the flag, so each kind of fault is silenced separately.
void TellFeFaultOnce(bool* told, const char* text) {
  if (*told) return;
  *told = true;
  SGR_log("%s", text);
}

}  // namespace

GameFaceTexFE* GameFaceTexFE::Create() {
  if (g_feFaces) return g_feFaces;
  void* memory = MEM_alloc("GameFaceTexFE", sizeof(GameFaceTexFE), 0);
  if (!memory) return nullptr;
  g_feFaces = new (memory) GameFaceTexFE();
  // With no loader, a size of 0 or a failed allocation, archive_ stays null; the builder is still
  // returned and RequestAllFiles then does nothing.
  if (AsynchLoader* loader = AsynchLoader::Instance()) {
    const uint32_t size = loader->FileSize("gamefacefe.big");
    if (size > 0) {
      g_feFaces->archive_ = static_cast<uint8_t*>(MEM_allocsgsm("FE GAMEFACE TEXTURE POOL", size, 0));
      if (g_feFaces->archive_) g_feFaces->archiveRoom_ = size;
    }
  }
  return g_feFaces;
}

GameFaceTexFE* GameFaceTexFE::Inst() { return g_feFaces; }

void GameFaceTexFE::Destroy() {
  GameFaceTexFE* self = g_feFaces;
  if (!self) return;
  // The page must not keep the buffer that goes.
  self->RestoreTexture();
  if (self->face_) MEM_free(self->face_);
  if (self->archive_) MEM_free(self->archive_);
  // The builder was placed by hand in MEM_alloc memory, so its destructor is called explicitly and
  // the block goes back through MEM_free, not delete.
  self->~GameFaceTexFE();
  MEM_free(self);
  g_feFaces = nullptr;
}

void GameFaceTexFE::RequestAllFiles() {
  AsynchLoader* loader = AsynchLoader::Instance();
  if (!loader || !archive_) return;
  loader->LoadFileAt(kFeArchive, archive_, archiveRoom_, kFeArchivePriority, IndexFiles, reinterpret_cast<uintptr_t>(this));
}

void GameFaceTexFE::IndexFiles(void* data, uint32_t bytes, int32_t, uintptr_t user) {
  auto* self = reinterpret_cast<GameFaceTexFE*>(user);
  // Destroy clears g_feFaces, so a completion that comes later is dropped here before self is
  // dereferenced.
  if (self != g_feFaces || !self) return;
  // Null data counts as zero bytes whatever size came with it.
  self->Index(data, data ? bytes : 0);
}

void GameFaceTexFE::Index(const void* archive, size_t bytes) {
  // Piece counts come through GAMEFACE_getFacialPieceCount, which queries the database. The result
  // is a set of flags, so both faults can be told for one archive.
  const uint32_t flags = GAMEFACE_indexArchive(archive, bytes, GAMEFACE_getFacialPieceCount, slots_);
  if (flags & GAMEFACE_INDEX_BAD_ARCHIVE) TellFeFaultOnce(&g_toldBad, "GAMEFACE: gamefaceFE.big is missing or malformed\n");
  if (flags & GAMEFACE_INDEX_CUT)
    TellFeFaultOnce(&g_toldCut, "GAMEFACE: face piece counts past the front end's table are cut\n");
}

// Null before the first Build, and when the object has no page set with the mark; callers must
// test it.
SGRTextureRecord* GameFaceTexFE::Page() const {
  SGRPageSet* set = object_ ? SGR_findObjectPageSet(object_, GAMEFACE_SET_MARK) : nullptr;
  return set ? SGRTEX_getTexture(set, GAMEFACE_TEXTURE) : nullptr;
}

void GameFaceTexFE::Build(SGRObject* object, const RMPlayerRecord* player) {
  if (!object || !player) return;
  // 1.
  object_ = object;
  const int skin = player->skinValue;
  // Base faces fill the first slots by the raw skin value, not by the tone of 1 to 3 that the
  // pieces use.
  const NuvelShape::Shape* base = skin >= 0 && skin < GAMEFACE_FE_BASES ? slots_[skin] : nullptr;
  NuvelShape::Shape* unpacked = GAMEFACE_unpackShape(base);
  if (!unpacked) return;
  // From here on every way out must rebind, including the failed allocation below.
  SGR_unbindAllTextures();
  // 2. A larger base face than the buffer holds gets a larger buffer.
  const size_t size = SHAPE_chainsize(unpacked);
  SGRTextureRecord* page = Page();
  if (face_ && size > faceRoom_) {
    // The page takes its own image back before the buffer is freed; otherwise it would point at
    // freed memory if the new allocation failed.
    if (page && page->image == face_) page->image = saved_;
    MEM_free(face_);
    face_ = nullptr;
  }
  // A buffer that is big enough is reused and faceRoom_ keeps its full size: after a 70000-byte
  // face, a 60000-byte one leaves it at 70000.
  if (!face_) {
    face_ = static_cast<NuvelShape::Shape*>(MEM_allocsgsmshape("CURR GAMEFACE TEXT", size, 128, 16, 0));
    faceRoom_ = face_ ? size : 0;
  }
  if (!face_) {
    SHAPE_free(unpacked);
    SGR_rebindAllTextures();
    return;
  }
  SHAPE_copychain(face_, unpacked);
  SHAPE_free(unpacked);
  // 3.
  const RMHeadMorphInfo& look = player->headMorphInfo;
  // Wraps the skin into tones 1 to 3: skin 3 gives 1. Adding 3 matters because % keeps the sign in
  // C++: -1 gives 3.
  const int tone = ((skin % 3) + 3) % 3 + 1;
  // Only the brightness follows record 0; tone, age and choices come from the player passed in.
  const RMPlayerRecord& shown = RM_vars.player[0];
  const int brightness = GAMEFACE_skinBrightness(shown.skinValue, shown.skinShade);
  const int age = GAMEFACE_agePercent(skin, look.pieceChoices[GAMEFACE_KIND_AGE]);
  for (int kind = 0; kind < GAMEFACE_KINDS; ++kind) {
    int slot = -1;
    if (kind == GAMEFACE_KIND_BROWS || kind == GAMEFACE_KIND_FACIAL_HAIR) {
      const int colour = kind == GAMEFACE_KIND_BROWS ? look.extraChoices[1] : look.extraChoices[0];
      slot = GAMEFACE_styledSlot(tone, kind == GAMEFACE_KIND_BROWS, look.pieceChoices[kind], colour);
    } else {
      // Age has one image per tone, so its slot always uses choice 0; the choice itself sets the
      // blend strength through the age percentage.
      slot = GAMEFACE_pieceSlot(tone, kind, kind == GAMEFACE_KIND_AGE ? 0 : look.pieceChoices[kind]);
    }
    if (slot < 0) {
      TellFeFaultOnce(&g_toldOutside, "GAMEFACE: a face choice past the front end's table is left out\n");
      continue;
    }
    const NuvelShape::Shape* image = slots_[slot];
    // An empty slot leaves out this piece alone, without a log line, and the rest are still
    // composed.
    if (!image) continue;
    int x = 0, y = 0;
    GAMEFACE_piecePosition(image, &x, &y);
    NuvelShape::Shape* piece = GAMEFACE_unpackShape(image);
    if (!piece) continue;
    GAMEFACE_composePiece(face_, piece, x, y, kind, brightness, age);
    SHAPE_free(piece);
  }
  // 4. The page's own image is kept whatever its size, so it can be shown
  // again.
  if (page) {
    // On a repeated build the page already shows face_; saving that would lose the page's own
    // image.
    if (page->image != face_) saved_ = page->image;
    page->image = face_;
  }
  SGR_rebindAllTextures();
}

void GameFaceTexFE::RestoreTexture() {
  SGRTextureRecord* page = Page();
  // Acts only while the page still shows the face, so an image put there by other code is not
  // overwritten.
  if (!page || !saved_ || page->image != face_) return;
  SGR_unbindAllTextures();
  page->image = saved_;
  SGR_rebindAllTextures();
}

void GameFaceTexFE::ApplyTexture() {
  SGRTextureRecord* page = Page();
  // Needs a buffer left by an earlier Build; nothing is composed here.
  if (!page || !face_) return;
  SGR_unbindAllTextures();
  if (page->image != face_) saved_ = page->image;
  page->image = face_;
  SGR_rebindAllTextures();
}
