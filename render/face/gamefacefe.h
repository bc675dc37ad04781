// The front end's game faces: the face of the player the front end's 3-D
// view shows, composed from the whole face kit held in memory.
//
// Create makes the one builder and reads nothing; RequestAllFiles queues
// "gamefaceFE.big" (the kit in one archive, docs/formats/gameface.md) into
// a block of the archive's size, and its completion indexes every image of
// the archive into a table of 664 slots (render/face/facefile.h). Build
// composes the shown player's face by the rules of render/face/compose.h
// (brightened before the eyes by the skin of render player record 0, as
// the view shows that record) into one face buffer, then puts the buffer
// in place of the image of the figure's "gfac" page (in its page set that
// holds "blnk"), keeping the page's own image; RestoreTexture and
// ApplyTexture switch the page between the two. Destroy frees it all.
//
// Failures: a missing or malformed archive member leaves its piece out; a
// malformed archive indexes nothing (one log line); counts the slot table
// cannot hold (above 12 choices, 14 styles) are cut, and choices, styles or
// colours outside it are left out, each told once; without its base face
// a build changes nothing. Main thread only (the loader's completion runs
// there).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/shape.h"
#include "render/face/facefile.h"

struct SGRObject;
struct SGRTextureRecord;
struct RMPlayerRecord;

class GameFaceTexFE {
 public:
  // The builder, made once (with its archive block when the loader knows
  // the archive's size); later calls return it.
  static GameFaceTexFE* Create();
  // The builder or null.
  static GameFaceTexFE* Inst();
  // Frees the face buffer, the archive block and the builder.
  static void Destroy();

  // Queues the archive into the block (priority 4); IndexFiles completes it.
  void RequestAllFiles();
  // The loader's completion: fills the slots from `bytes` of archive.
  static void IndexFiles(void* data, uint32_t bytes, int32_t request, uintptr_t user);
  // Fills the slots from an archive image (tests; the completion's work).
  void Index(const void* archive, size_t bytes);

  // Composes the player's face and shows it on the object.
  void Build(SGRObject* object, const RMPlayerRecord* player);
  // The last object's "gfac" page shows its own image again, or the face.
  void RestoreTexture();
  void ApplyTexture();

  // For tests.
  const NuvelShape::Shape* Slot(int i) const { return i >= 0 && i < GAMEFACE_FE_SLOTS ? slots_[i] : nullptr; }
  const NuvelShape::Shape* FaceBuffer() const { return face_; }
  const NuvelShape::Shape* SavedImage() const { return saved_; }
  const uint8_t* Archive() const { return archive_; }

 private:
  GameFaceTexFE() = default;
  SGRTextureRecord* Page() const;

  const NuvelShape::Shape* slots_[GAMEFACE_FE_SLOTS] = {};
  NuvelShape::Shape* face_ = nullptr;  // the face buffer
  size_t faceRoom_ = 0;
  NuvelShape::Shape* saved_ = nullptr;  // the page's own image
  SGRObject* object_ = nullptr;  // the object last built for
  uint8_t* archive_ = nullptr;
  uint32_t archiveRoom_ = 0;
};
