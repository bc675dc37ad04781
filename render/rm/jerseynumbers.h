// The jersey-number creator: paints each figure's shirt and shorts number
// into its number textures.
//
// The digits are cut out of the kit's own number texture (letter + "Num":
// "JNum" for shirts, "SNum" for shorts; its bar block names the digits
// letter + "nu" + digit). Where they go is fixed for shirts and comes from a
// small hot-spot file for shorts ("hotspotshortnumber%d.fsh", one a shorts
// number style, see docs/formats/hotspots.md).
//
// Layouts and digit sets are indexed by kind x 5 + kit (kind 0 shirt,
// 1 shorts; kit = the figure record's kit index). One instance serves the
// match (made with the match players) or the front end's player preview.
// Main thread only; hot-spot files arrive through the asynchronous loader's
// completion callback, which runs on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/shape.h"
#include "render/rm/varblock.h"

struct SGRObject;
struct SGRTextureRecord;

namespace RM {

constexpr int kNumberKinds = 2;  // 0 shirt, 1 shorts
constexpr int kNumberSlots = kNumberKinds * WV_KIT_COUNT;
// The shorts-number texture the hot-spot rectangles must lie in.
constexpr int kShortsNumberSize = 32;

struct NumberRect {
  int x, y, width, height;
};

// A number layout: the left, right and single digit rectangles.
struct NumberLayout {
  enum State : int32_t { kReady = 0, kLoading = 1, kNotSet = 2 };
  int32_t state;
  NumberRect rects[3];
  int32_t waiting[RM_PLAYER_RECORDS];
  int32_t waitingCount;
};

// The ten digit images of one kit and kind.
struct DigitSet {
  enum State : int32_t { kReady = 0, kEmpty = 2 };
  int32_t state;
  int32_t references;
  NuvelShape::Shape* digits[10];
};

class PlayerJerseyNumberCreator {
 public:
  // Makes the instance (every layout not set, every digit set empty) unless
  // one exists.
  static void Create();
  static PlayerJerseyNumberCreator* Inst();
  // Frees every digit image and the instance.
  static void Destroy();

  // Prepares the layouts of one figure record: its kit's shorts layout is
  // requested when the kit has a shorts number colour and hot-spot style,
  // its shirt layout set when the kit has a jersey number colour. A shorts
  // layout's waiting rows get their kit applied again when its file comes;
  // while the front end runs it keeps only the one row it shows.
  void CreateNumbers(int row);
  // CreateNumbers for every record; then rows whose kit has no shorts
  // hot-spot style join the first shorts layout with a waiting row, or,
  // when none has one, row 0's kit asks for style 1 for every row.
  void CreateAllNumbers();

  // Cuts the ten digits of (kind, kit of row) out of the model's number
  // texture (letter + "Num"; the one in the page set of the row's kit,
  // "kt" + kit, when that set has one); a set already cut gains a
  // reference.
  void LoadDigits(const SGRObject* model, int row, int kind, char letter);
  // The same from a given texture page (null: nothing).
  void LoadDigitsFromPage(const SGRTextureRecord* page, int row, int kind, char letter);
  // The same from an image and the ten digit rectangles in it.
  void LoadDigitsFromImage(const NuvelShape::Shape* texture, const NumberRect rects[10], int row, int kind);
  // Fills the target and stretches the row's number into the layout: tens
  // into the left rectangle and units into the right one from 10 up, a
  // single digit into the middle one. Nothing unless both the digit set and
  // the layout are ready; numbers outside 0..99 leave the target filled.
  void DrawNumber(NuvelShape::Shape* target, int kind, int row);
  // Drops a reference; the last frees the ten images.
  void ReleaseDigits(int row, int kind);

  // The hot-spot file's arrival (null data: the file is missing).
  static void OnHotSpotFile(void* data, uint32_t bytes, int32_t request, uintptr_t user);

  NumberLayout& Layout(int kind, int kit) { return layouts_[kind * WV_KIT_COUNT + kit]; }
  DigitSet& Digits(int kind, int kit) { return digits_[kind * WV_KIT_COUNT + kit]; }

 private:
  PlayerJerseyNumberCreator();
  void RequestShortsLayout(int row, int kit, int style);
  void FreeDigits(DigitSet& set);

  NumberLayout layouts_[kNumberSlots];
  DigitSet digits_[kNumberSlots];
};

// Reads the three rectangles (left, right, single digit) of a shorts
// hot-spot file: a shape file whose first three shapes' headers carry x
// and y as signed 12-bit values in the position fields of their fourth
// word (bits 0-11 and 16-27; bits 12-15 are the shape's flags) and
// width and height as 16-bit values at bytes 4 and 6. False (and one log
// line naming why) for a malformed file, fewer than three records, or a
// rectangle that is empty or leaves the shorts-number texture.
bool ReadHotSpotRects(const void* data, size_t bytes, NumberRect out[3]);

// The fixed shirt rectangles: left, right, single digit.
extern const NumberRect kShirtRects[3];

}  // namespace RM
