/*
 * Turns HUD texts into images, copies them into one atlas and draws them from there as quads.
 * Build creates the shapes through AddShape, then Pack gives them their places and frees the
 * separate images. Callers pick shapes by queueing indices, and Render draws and empties the
 * queue. A changed text goes through Rerender into the place it already has, and upload_ tells the
 * next Render to refresh the texture. Build has to come first: until then count_ is 0, so queueing
 * or re-rendering an index does nothing.
 */
#include "render/indicator/stringshape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "jex/standin_userfunctions.h"
#include "platform/memory.h"
#include "render/indicator/hudtexts.h"
#include "render/indicator/teams.h"
#include "render/indicator/textrecord.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/varblock.h"
#include "render/small/clock.h"
#include "render/sgr/drawarray.h"
#include "shell/diag.h"

namespace {

using NuvelShape::Shape;

// The team-instruction texts: the three group texts, then the three
// choices of each group.
int32_t InstructionText(int i) {
  // Index 7, for example, gives (7 - 3) / 3 = 1 and (7 - 3) % 3 = 1, the second choice of the
  // second group.
  return i < 3 ? RMINDICATOR_INSTRUCTION_GROUPS[i] : RMINDICATOR_INSTRUCTION_CHOICES[(i - 3) / 3][(i - 3) % 3];
}
constexpr int kInstructionBytes = 128;
// Entries keep bare pointers to their texts, so these buffers must outlive the shapes and cannot
// be locals of Build.
char g_instructionText[12][kInstructionBytes];
char g_clockText[8];
const char kWatermarkPlaceholder[] = "plhd";

int Round(float v) { return static_cast<int>(std::lround(v)); }

// "RM_ATLAS_TEXT text=..." for the whole-program tests, spaces as '_' so
// that the trace's words stay whole. Only when a shape is made or the
// watermark changes, never per frame.
void TraceAtlasText(const char* text) {
  if (!DIAG_traceOn()) return;
  char word[kInstructionBytes];
  // A null text is traced as an empty one, and a text longer than 127 characters is cut.
  std::snprintf(word, sizeof word, "%s", text ? text : "");
  for (char* c = word; *c; ++c)
    if (*c == ' ') *c = '_';
  DIAG_trace("RM_ATLAS_TEXT text=%s", word);
}

// ARGB of the element's text colour.
uint32_t TextColour(const IndicatorElement& e) {
  // Clamping first keeps a component from spilling into its neighbour's bits. The fraction is
  // dropped, so 0.5 gives 127.
  auto byte = [](float v) {
    const float c = std::clamp(v, 0.0f, 1.0f) * 255.0f;
    return static_cast<uint32_t>(c);
  };
  // The element holds red, green, blue, alpha; alpha moves to the top byte, so opaque red (1, 0,
  // 0, 1) becomes 0xFFFF0000.
  return byte(e.textColour[3]) << 24 | byte(e.textColour[0]) << 16 | byte(e.textColour[1]) << 8 |
         byte(e.textColour[2]);
}

// A negative id matches any element that has a text record. Elements without a record are passed
// over even when their id fits.
IndicatorElement* FirstTextElement(const IndicatorLayout* layout, int id) {
  if (!layout) return nullptr;
  for (int i = 0; i < layout->count; ++i) {
    IndicatorElement* e = layout->elements[i];
    if (e && e->record && (id < 0 || e->id == id)) return e;
  }
  return nullptr;
}

// Unlike FirstTextElement, this accepts an element that has no text record.
IndicatorElement* ElementWithId(const IndicatorLayout* layout, int id) {
  if (!layout) return nullptr;
  for (int i = 0; i < layout->count; ++i)
    if (layout->elements[i] && layout->elements[i]->id == id) return layout->elements[i];
  return nullptr;
}

}  // namespace

RmStringShape* RmStringShape::Create() {
  void* memory = MEM_allocaligned("Effects::Indicator RmStringShape", sizeof(RmStringShape), 16, 0, 0);
  return memory ? new (memory) RmStringShape : nullptr;
}

void RmStringShape::Destroy(RmStringShape* atlas) {
  if (!atlas) return;
  atlas->Release();
  // The object was built by placement new in allocator memory, so the destructor is called by hand
  // before the block goes back.
  atlas->~RmStringShape();
  MEM_free(atlas);
}

RmStringShape::RmStringShape() {
  // Zeroed entries have no rows or row bytes, so the first copy into a slot finds nothing to
  // clear.
  std::memset(shapes_, 0, sizeof shapes_);
  count_ = 0;
  atlasWidth_ = atlasHeight_ = 0;
  totalHeight_ = widest_ = 0;
  queued_ = 0;
  atlas_ = nullptr;
  array_ = SpriteArray{};
  upload_ = 0;
  // -1 means no shape; Queue and Rerender ignore it, so callers need not test for it.
  clockShape_ = watermarkShape_ = homeShape_ = awayShape_ = -1;
  watermarkRecord_ = nullptr;
  clockElement_ = nullptr;
  chosenPlayer_ = 0;
  selector_[0] = selector_[1] = 0;
  for (auto& side : groupShape_) std::fill(std::begin(side), std::end(side), -1);
  for (auto& side : choiceShape_) std::fill(std::begin(side), std::end(side), -1);
  std::fill(std::begin(playerText_), std::end(playerText_), nullptr);
  std::fill(std::begin(playerElement_), std::end(playerElement_), nullptr);
  std::fill(std::begin(playerShape_), std::end(playerShape_), -1);
}

// Gives 256 for 256 and 512 for 257; anything up to 1 gives 1.
int RmStringShape::PowerOfTwo(int n) {
  if (n <= 1) return 1;
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

// Returns a new image that the caller must release. May move s.screenX, so the caller sets it to
// the box's left edge first.
Shape* RmStringShape::RenderFor(Entry& s, const IndicatorElement& e, const char* text) {
  JexTextRequest r;
  r.field = "zzz";
  r.box[0] = s.screenX;
  r.box[1] = s.screenY;
  r.box[2] = s.screenX + e.width;
  r.box[3] = s.screenY + e.height;
  r.alignment = e.alignment;
  r.colour = TextColour(e);
  r.fontSize = kFontSize;
  r.text = text;
  r.settings[0] = 1;
  r.settings[1] = 0;
  r.settings[2] = 0;
  r.settings[3] = 2;
  // Right alignment takes two renders: the first only measures the text and its image is released
  // at once. With a box 100 wide at x = 10 and a text measuring 60, screenX becomes 50, and the
  // second render starts the text there.
  if (e.alignment == 1) {
    float measured = 0.0f;
    JexUserFunctions::ReleaseShape(JexUserFunctions::RenderText(r, &measured));
    s.screenX += e.width - measured;
    r.box[0] = s.screenX;
    r.box[2] = s.screenX + e.width;
  }
  return JexUserFunctions::RenderText(r, nullptr);
}

// Returns the new shape's index, or -1 without a layout or element or when all the entries are
// taken. The image made here lives until Pack has copied it.
int RmStringShape::AddShape(const IndicatorLayout* layout, IndicatorElement* e, const char* text) {
  if (!layout || !e || count_ >= kShapes) return -1;
  const int index = count_++;
  Entry& s = shapes_[index];
  // The slot keeps where it lay: a rebuild clears what it held before.
  const int32_t oldX = s.slotX, oldY = s.slotY, oldRowBytes = s.rowBytes, oldRows = s.rows;
  s = Entry{};
  s.slotX = oldX;
  s.slotY = oldY;
  s.rowBytes = oldRowBytes;
  s.rows = oldRows;
  s.text = text;
  TraceAtlasText(text);
  // Elements are placed by their centre relative to the anchor, with y pointing up. Anchor (320,
  // 240), element (10, 20) and size 100 x 20 give the upper-left corner (280, 210).
  s.screenX = layout->anchorX + e->x - e->width / 2.0f;
  s.screenY = layout->anchorY - e->y - e->height / 2.0f;
  // Saved before RenderFor can shift screenX, so that Rerender can start again from the unshifted
  // edge.
  s.boxX = s.screenX;
  s.slotWidth = e->width;
  s.slotHeight = e->height;
  s.alpha = e->textColour[3];
  e->fontSize = kFontSize;
  s.image = RenderFor(s, *e, text);
  // Heights are summed as if the shapes were stacked one above the other, though Pack sets several
  // in a row; Build sizes the atlas from this sum.
  totalHeight_ += static_cast<int>(e->height);
  widest_ = std::max(widest_, Round(e->width));
  return index;
}

// Drops the shapes and their indices but leaves the slot position and extent in each entry, which
// AddShape carries over for the next copy to clear. The atlas image is kept.
void RmStringShape::ClearShapes() {
  for (int i = 0; i < count_; ++i) {
    JexUserFunctions::ReleaseShape(shapes_[i].image);
    shapes_[i].image = nullptr;
  }
  count_ = 0;
  totalHeight_ = widest_ = 0;
  clockShape_ = watermarkShape_ = homeShape_ = awayShape_ = -1;
  for (auto& side : groupShape_) std::fill(std::begin(side), std::end(side), -1);
  for (auto& side : choiceShape_) std::fill(std::begin(side), std::end(side), -1);
  std::fill(std::begin(playerShape_), std::end(playerShape_), -1);
}

void RmStringShape::Build(int leftTeam) {
  ClearShapes();

  for (int slot = 0; slot < kPlayers; ++slot) {
    const bool home = slot < 11;
    // Slots 0 to 10 use layout 3 when leftTeam is 0 and layout 4 otherwise; slots 11 to 21 take
    // the other one.
    const int type = (home == (leftTeam == 0)) ? 3 : 4;
    const IndicatorLayout* layout = RMINDICATOR_getLayout(type);
    IndicatorElement* e = FirstTextElement(layout, -1);
    playerText_[slot] = RM_vars.player[slot].shirtName;
    playerElement_[slot] = e;
    if (e) playerShape_[slot] = AddShape(layout, e, playerText_[slot]);
  }

  // The texts must be fetched before the loop below, which renders from these buffers.
  for (int i = 0; i < 12; ++i) RMINDICATOR_languageText(InstructionText(i), g_instructionText[i], kInstructionBytes);
  for (int side = 0; side < 2; ++side) {
    const IndicatorLayout* layout = RMINDICATOR_getLayout(5 + side);
    IndicatorElement* choice = ElementWithId(layout, 13);
    IndicatorElement* group = ElementWithId(layout, 14);
    // The three group texts share one element and so one screen position, as do the nine choices;
    // QueueForLayout picks one of each to draw.
    for (int i = 0; i < 3; ++i)
      if (group) groupShape_[side][i] = AddShape(layout, group, g_instructionText[i]);
    for (int i = 0; i < 9; ++i)
      if (choice) choiceShape_[side][i] = AddShape(layout, choice, g_instructionText[3 + i]);
  }

  const IndicatorLayout* clock = RMINDICATOR_getLayout(11);
  if (IndicatorElement* e = FirstTextElement(clock, 3)) homeShape_ = AddShape(clock, e, RMINDICATOR_teams().name[0]);
  if (IndicatorElement* e = FirstTextElement(clock, 5)) awayShape_ = AddShape(clock, e, RMINDICATOR_teams().name[1]);
  RMCLOCK_formatClock(RM_scene.hud.clockSeconds, g_clockText);
  clockElement_ = FirstTextElement(clock, 4);
  // The member is const, but AddShape writes the font size into the element.
  if (clockElement_) clockShape_ = AddShape(clock, const_cast<IndicatorElement*>(clockElement_), g_clockText);
  const IndicatorLayout* watermark = RMINDICATOR_getLayout(2);
  // The placeholder reserves a slot of the element's size; SetWatermarkText later renders the real
  // text into it.
  if (IndicatorElement* e = FirstTextElement(watermark, -1))
    watermarkShape_ = AddShape(watermark, e, kWatermarkPlaceholder);
  watermarkRecord_ = nullptr;

  // The height is fixed by the first build: a total of 700 gives 710 rows in an image 1024 high.
  // Later builds pack into the same height, and a shape that no longer fits is not copied.
  if (!atlas_) {
    atlasWidth_ = kAtlasWidth;
    atlasHeight_ = totalHeight_ < 1000 ? totalHeight_ + 10 : totalHeight_;
    // Texture coordinates are fractions of the sides rounded up to powers
    // of two, as a device that pads its textures would make them: the image
    // is made that size, the rows below the atlas's height left clear.
    atlas_ = JexUserFunctions::CreateBlankImage(PowerOfTwo(atlasWidth_), PowerOfTwo(atlasHeight_));
  }
  // Packing comes before the array is made, so the array is created from an image that already
  // holds the texts.
  Pack();
  if (atlas_ && !array_.drawArray) RMDA_createFromShape(&array_, atlas_, kTriangles);
  upload_ = 1;
}

// Clears the slot's former pixels, moves the slot to (x, y) and copies the image's rows there. The
// image stays with the caller, who releases it.
void RmStringShape::CopyIntoSlot(Entry& s, int x, int y) {
  if (!atlas_) return;
  uint8_t* pixels = SHAPE_leveldata(atlas_);
  const int pitch = SHAPE_pitch(atlas_);
  const int bytesPerPixel = SHAPE_bpp(atlas_) / 8;
  // What the slot held before goes, whatever comes now.
  if (s.rowBytes > 0 && s.rows > 0 && s.slotX >= 0 && s.slotY >= 0 &&
      s.slotX * bytesPerPixel + s.rowBytes <= pitch && s.slotY + s.rows <= atlasHeight_) {
    for (int row = 0; row < s.rows; ++row)
      std::memset(pixels + static_cast<size_t>(s.slotY + row) * pitch + s.slotX * bytesPerPixel, 0, s.rowBytes);
  }
  s.slotX = x;
  s.slotY = y;
  // Zero until a copy succeeds: if one of the checks below returns early, the slot counts as empty
  // and the next call has nothing to clear.
  s.rowBytes = s.rows = 0;
  // Rows are copied as raw bytes, so both images need the same pixel depth.
  if (!s.image || SHAPE_bpp(s.image) != SHAPE_bpp(atlas_)) return;
  // The smaller width wins: a slot 100 wide with an image of 80 copies 80 pixels and never reads
  // past the source row.
  const int width = std::min(Round(s.slotWidth), s.image->Width());
  // The slot's rows, but never past the image's own.
  const int rows = std::min(Round(s.slotHeight), s.image->Height());
  // The limit is the atlas's own height, not the padded image's, and a shape that would cross it
  // is left out whole, not cut.
  if (width <= 0 || rows <= 0 || atlasWidth_ - x < width || atlasHeight_ - y < rows) return;
  const uint8_t* source = SHAPE_leveldata(s.image);
  const int sourcePitch = SHAPE_pitch(s.image);
  for (int row = 0; row < rows; ++row)
    std::memcpy(pixels + static_cast<size_t>(y + row) * pitch + x * bytesPerPixel,
                source + static_cast<size_t>(row) * sourcePitch, static_cast<size_t>(width) * bytesPerPixel);
  s.rowBytes = width * bytesPerPixel;
  s.rows = rows;
}

// Right and bottom stop one pixel short of the slot's size: a slot at 0 that is 100 wide in a 256
// atlas ends at 99 / 256. The slot's size counts here, not the copied image's, so a re-render can
// keep the same rectangle.
void RmStringShape::SetRect(Entry& s) {
  const float pw = static_cast<float>(PowerOfTwo(atlasWidth_));
  const float ph = static_cast<float>(PowerOfTwo(atlasHeight_));
  s.rect[0] = s.slotX / pw;
  s.rect[1] = s.slotY / ph;
  s.rect[2] = (s.slotX + s.slotWidth - 1.0f) / pw;
  s.rect[3] = (s.slotY + s.slotHeight - 1.0f) / ph;
}

void RmStringShape::Pack() {
  const bool swizzled = atlas_ && atlas_->Swizzled();
  if (swizzled) {
    // Copies go into rows: the image is put in row order for them and back
    // afterwards.
    if (Shape* plain = SHAPE_unswizzle(atlas_)) {
      std::memcpy(SHAPE_leveldata(atlas_), SHAPE_leveldata(plain),
                  static_cast<size_t>(SHAPE_pitch(atlas_)) * atlasHeight_);
      SHAPE_free(plain);
    }
    atlas_->SetSwizzled(false);
  }
  int x = 0, y = 0, rowHeight = 0;
  for (int i = 0; i < count_; ++i) {
    Entry& s = shapes_[i];
    const int w = Round(s.slotWidth), h = Round(s.slotHeight);
    // At x = 200 a shape 80 wide would end at 280, past 256, so it starts a new row below the
    // tallest shape of the current one.
    if (x + w > kAtlasWidth) {
      x = 0;
      y += rowHeight;
      rowHeight = 0;
    }
    CopyIntoSlot(s, x, y);
    SetRect(s);
    JexUserFunctions::ReleaseShape(s.image);
    s.image = nullptr;
    rowHeight = std::max(rowHeight, h);
    x += w;
  }
  if (swizzled) {
    // The atlas is the destination of the swizzle, so its rows are first cloned to serve as a
    // separate source.
    if (Shape* copy = SHAPE_clone(atlas_)) {
      SHAPE_swizzle(atlas_, copy);
      SHAPE_free(copy);
    }
  }
}

// Replaces a shape's pixels without moving its slot. Slot size and texture rectangle stay as
// AddShape and Pack left them, whatever size the passed element has.
void RmStringShape::Rerender(int index, const IndicatorElement& e, const char* text) {
  if (index < 0 || index >= count_) return;
  Entry& s = shapes_[index];
  s.text = text;
  // Without this reset a right-aligned text would move further right on each re-render, since
  // RenderFor adds to screenX.
  s.screenX = s.boxX;
  Shape* image = RenderFor(s, e, text);
  JexUserFunctions::ReleaseShape(s.image);
  s.image = image;
  CopyIntoSlot(s, s.slotX, s.slotY);
  JexUserFunctions::ReleaseShape(s.image);
  s.image = nullptr;
  upload_ = 1;
}

// Does nothing for a slot out of range or one for which Build found no text element. The name is
// read from RM_vars again on each call.
void RmStringShape::SetPlayerName(int slot) {
  if (slot < 0 || slot >= kPlayers || !playerElement_[slot]) return;
  playerText_[slot] = RM_vars.player[slot].shirtName;
  Rerender(playerShape_[slot], *playerElement_[slot], playerText_[slot]);
}

void RmStringShape::SetWatermarkText(const IndicatorElement& copy, IndicatorTextRecord* record) {
  if (!record) return;
  // Only the pointer is kept, so the record has to outlive its use through WatermarkRecord.
  watermarkRecord_ = record;
  TraceAtlasText(record->text);
  Rerender(watermarkShape_, copy, record->text);
}

void RmStringShape::SetClockText(const IndicatorElement& copy) {
  if (!copy.record) return;
  Rerender(clockShape_, copy, copy.record->text);
}

void RmStringShape::Queue(int index) {
  if (index < 0 || index >= count_ || queued_ >= kQueue) return;
  queue_[queued_++] = index;
}

void RmStringShape::QueueForLayout(const IndicatorLayout* layout, int) {
  if (!layout) return;
  // Clamping keeps the selectors inside the tables whatever SetSelectors was given.
  const int g = std::clamp(selector_[0], 0, 2), c = std::clamp(selector_[1], 0, 2);
  switch (layout->type) {
    case 2:
      Queue(watermarkShape_);
      break;
    case 3:
    case 4:
      if (chosenPlayer_ >= 0 && chosenPlayer_ < kPlayers) Queue(playerShape_[chosenPlayer_]);
      break;
    case 5:
    case 6:
      Queue(groupShape_[layout->type - 5][g]);
      // Choices lie three to a group, so group 1 with choice 2 is entry 5. Types 5 and 6 become
      // sides 0 and 1.
      Queue(choiceShape_[layout->type - 5][3 * g + c]);
      break;
    case 11:
      Queue(homeShape_);
      Queue(clockShape_);
      Queue(awayShape_);
      break;
    default:
      break;
  }
}

void RmStringShape::Render() {
  if (upload_) {
    // The kind is checked before the cast because only a textured array has a texture to refresh.
    if (array_.drawArray && array_.drawArray->kind == SGRDA_TEXTURED)
      static_cast<SGRDrawArrayTextured*>(array_.drawArray)->texture.Refresh();
    upload_ = 0;
  }
  RMDA_begin(&array_);
  for (int i = 0; i < queued_; ++i) {
    const Entry& s = shapes_[queue_[i]];
    // White leaves the texels as they are; the text colour was already given to the text renderer
    // in RenderFor.
    RMDA_addRect(&array_, s.screenX, s.screenY, s.slotWidth, s.slotHeight, s.rect[0], s.rect[1], s.rect[2],
                 s.rect[3], 0xFFFFFFFFu);
  }
  if (queued_) RMDA_end(&array_);
  queued_ = 0;
}

void RmStringShape::Release() {
  for (int i = 0; i < count_; ++i) {
    JexUserFunctions::ReleaseShape(shapes_[i].image);
    shapes_[i].image = nullptr;
  }
  // The stored shape indices are not reset, but with a count of 0 Queue and Rerender turn them all
  // away.
  count_ = 0;
  queued_ = 0;
  // The array's texture keeps its record in the atlas image: it lets the
  // image go before the image is freed.
  // At the scene's end the draw arrays are gone already, textures and all.
  if (SGRDA_isLive(array_.drawArray)) SGRDA_setTextureShape(array_.drawArray, nullptr);
  RMDA_free(&array_);
  JexUserFunctions::ReleaseShape(atlas_);
  atlas_ = nullptr;
}
