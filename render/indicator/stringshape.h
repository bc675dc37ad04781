// The string-shape atlas: the HUD's frequently drawn texts kept as images
// in one texture, so that name bars, team-instruction panels, the clock
// panel and the watermark draw as textured quads instead of texts.
//
// Build renders every text once through the UI runtime's text renderer
// (jex/standin_userfunctions.h) and packs the images into a 256-pixel-wide
// atlas image in rows, left to right in the order they were added: the 22
// player names (on the left or right name bar's element by the left-team
// value), the twelve team-instruction texts of each side, the two team
// names and the clock text of the clock panel, and the watermark. A shape
// that does not fit its row starts a new one; one that does not fit the
// atlas (or its slot, when re-rendered) is not copied and its slot shows
// what it showed before. A changed text (a player's name, the clock, the
// watermark) is rendered again into its own slot. The drawing of the
// indicators queues shapes per layout element (QueueForLayout); Render
// draws the queue through one sprite array of 80 triangles and uploads the
// atlas first only when a shape changed.
//
// Texture coordinates use the atlas's sides rounded up to powers of two,
// P(n) = 2 << floor(log2(n - 1)), as the device's texture would be.
//
// The object lies in the game heap (RmStringShape::Create): its texture
// record keeps 32-bit addresses. Main thread only; Render allocates
// nothing, a re-render takes and frees one image.
#pragma once

#include <cstdint>

#include "platform/shape.h"
#include "render/indicator/layout.h"
#include "render/rm/spritearray.h"

class RmStringShape {
 public:
  static constexpr int kShapes = 64;
  static constexpr int kQueue = 64;
  static constexpr int kAtlasWidth = 256;
  static constexpr int kTriangles = 80;
  static constexpr int kPlayers = 22;
  static constexpr float kFontSize = 15.5f;

  struct Entry {
    const char* text;
    NuvelShape::Shape* image;  // released once copied
    int32_t slotX, slotY;      // pixels in the atlas
    int32_t rowBytes, rows;    // what the slot last received
    float slotWidth, slotHeight;
    float screenX, screenY;  // upper-left corner
    float boxX;              // the element box's left (screenX before right alignment)
    float rect[4];           // left, top, right, bottom in texture coordinates
    float alpha;
  };

  // From the game allocator ("Effects::Indicator RmStringShape", 16-byte
  // aligned), constructed; null without memory. Destroy releases and frees.
  static RmStringShape* Create();
  static void Destroy(RmStringShape* atlas);

  RmStringShape();

  // (Re)makes every shape from the layouts and texts; the atlas image and
  // its array are made by the first build and kept.
  void Build(int leftTeam);
  // Renders player slot's name again from the render manager's record.
  void SetPlayerName(int slot);
  // Renders the watermark or the clock text again from an element's copy
  // (its text record, box, colour, size and alignment); the watermark
  // remembers the record it shows.
  void SetWatermarkText(const IndicatorElement& copy, IndicatorTextRecord* record);
  void SetClockText(const IndicatorElement& copy);
  // Queues the prepared shapes of a layout's text element by the layout's
  // type: 2 the watermark, 3 and 4 the chosen player's name, 5 and 6 the
  // side's group and group-and-choice texts, 11 the home name, the clock
  // and the away name. A full queue drops the rest.
  void QueueForLayout(const IndicatorLayout* layout, int element);
  // Queues a shape by its index (benches and tools); a full queue or an
  // index past the shapes drops it.
  void QueueShape(int index) { Queue(index); }
  // Uploads the atlas when marked and draws the queue; empties the queue.
  void Render();
  void Release();

  // The player slot whose name the name bar shows, and the selectors of
  // the team-instruction texts (0 to 2 each), set by the indicators.
  void ChoosePlayer(int slot) { chosenPlayer_ = slot; }
  void SetSelectors(int group, int choice) {
    selector_[0] = group;
    selector_[1] = choice;
  }
  const IndicatorTextRecord* WatermarkRecord() const { return watermarkRecord_; }

  // ---- for tests ----------------------------------------------------------------
  int ShapeCount() const { return count_; }
  const Entry& ShapeAt(int index) const { return shapes_[index]; }
  int AtlasHeight() const { return atlasHeight_; }
  int QueueCount() const { return queued_; }
  int QueuedShape(int i) const { return queue_[i]; }
  int PlayerShape(int slot) const { return playerShape_[slot]; }
  int ClockShape() const { return clockShape_; }
  int WatermarkShape() const { return watermarkShape_; }
  const NuvelShape::Shape* Atlas() const { return atlas_; }
  bool UploadPending() const { return upload_ != 0; }
  // The texture coordinate divisor of a side: the smallest power of two not
  // below it.
  static int PowerOfTwo(int n);

 private:
  int AddShape(const IndicatorLayout* layout, IndicatorElement* element, const char* text);
  // Renders a text into a fresh image for the element's box; the screen x
  // moves for right alignment.
  NuvelShape::Shape* RenderFor(Entry& shape, const IndicatorElement& element, const char* text);
  void Rerender(int index, const IndicatorElement& element, const char* text);
  void CopyIntoSlot(Entry& shape, int x, int y);
  void SetRect(Entry& shape);
  void Pack();
  void Queue(int index);
  void ClearShapes();

  Entry shapes_[kShapes];
  int32_t count_;
  int32_t atlasWidth_, atlasHeight_;
  int32_t totalHeight_, widest_;
  int32_t queue_[kQueue];
  int32_t queued_;
  NuvelShape::Shape* atlas_;
  SpriteArray array_;
  uint8_t upload_;

  int32_t clockShape_, watermarkShape_, homeShape_, awayShape_;
  IndicatorTextRecord* watermarkRecord_;
  const IndicatorElement* clockElement_;
  int32_t chosenPlayer_;
  int32_t selector_[2];
  int32_t groupShape_[2][3];
  int32_t choiceShape_[2][9];
  const char* playerText_[kPlayers];
  IndicatorElement* playerElement_[kPlayers];
  int32_t playerShape_[kPlayers];
};
