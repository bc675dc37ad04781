/*
 * Keeps a tree of named folders and items through which a running program's values can be shown,
 * changed, saved and loaded as text. An item owns copies of its callbacks, pulls the present value
 * through a getter and pushes changes through a setter. Input goes to the one focused item, whose
 * handler returns the item to focus next; gaining focus is what opens and closes folder columns. A
 * folder may also sit in a pane of its own, and it is then left out of its parent's column, so
 * layout, hiding, drawing and hit testing consult PaneOf. Items live in a separate heap that is
 * made on the first allocation and closed only once it is empty again.
 */
#include "platform/tweaker.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/memory.h"
#include "platform/print.h"
#include "platform/smallmath.h"
#include "platform/tweakinput.h"

// ---------------------------------------------------------------------------
// Item pool

namespace {

int g_poolIndex = -1;
MemHeap* g_poolHeap = nullptr;
void* g_poolBlock = nullptr;
// Measured right after the heap is made. QUORIN_shutdown compares against it to tell whether items
// are still allocated.
uint32_t g_poolEmptyFree = 0;  // free bytes of the pool with no item in it

// Compares the remembered heap with the one now registered under the index, so a pool whose heap
// has gone or been replaced counts as dead. The null test comes first and keeps index -1 from
// reaching MEM_getheap.
bool PoolLive() { return g_poolHeap && MEM_getheap(g_poolIndex) == g_poolHeap; }

// Takes one block of QUORIN_POOLSIZE bytes from heap 0 and builds a second heap inside it. The
// globals are set only after both steps succeed, so a failure leaves the pool not live and the
// next allocation tries again.
bool CreatePool() {
  const int index = MEM_findfreeheapindex();
  if (index >= MEM_MAXHEAPS) return false;
  void* block = MEM_alloc("System::Quorin Class Alloc", QUORIN_POOLSIZE, 0);
  if (!block) return false;
  if (!MEM_createheap(index, "Quorin Class", block, QUORIN_POOLSIZE, 16, 128, 0, 0, 0, 1)) {
    // No heap was built in the block, so it goes straight back.
    MEM_free(block);
    return false;
  }
  MEM_checkallheaps();
  g_poolIndex = index;
  g_poolHeap = MEM_getheap(index);
  g_poolBlock = block;
  g_poolEmptyFree = MEM_totalfree(index);
  return true;
}

}  // namespace

// Creates the pool on first use. Returns null when there is no pool or no room in it, which
// TweakItem's operator new passes on to the new expression.
void* QUORIN_alloc(size_t size) {
  void* block = nullptr;
  if (PoolLive() || CreatePool())
    block = MEM_alloc("System::Quorin Item", size, static_cast<uint32_t>(g_poolIndex));
  if (!block) std::fputs("Quorin out of memory. Increase quorinMemoryBufferSize\n", stdout);
  return block;
}

// Blocks of a pool that is no longer live are ignored, because their memory belonged to the heap
// that has gone.
void QUORIN_free(void* block) {
  if (block && PoolLive()) MEM_free(block);
}

// Returns false and leaves the pool as it is while anything is still allocated in it. A pool that
// is not live counts as shut down already.
bool QUORIN_shutdown() {
  if (!PoolLive()) {
    g_poolHeap = nullptr;
    return true;
  }
  if (MEM_totalfree(g_poolIndex) != g_poolEmptyFree) return false;
  // The heap lies inside g_poolBlock, so it has to be destroyed before the block is freed.
  MEM_destroyheap(g_poolIndex);
  MEM_free(g_poolBlock);
  g_poolHeap = nullptr;
  g_poolBlock = nullptr;
  g_poolIndex = -1;
  return true;
}

// ---------------------------------------------------------------------------
// Helpers

namespace {

// Positions and sizes of items are in a virtual screen of 1000 by 800, whatever the renderer's
// real size. Columns of items lie between y 60 and y 770, with pane headings above them and the
// message bar below.
constexpr int kScreenWidth = 1000;
constexpr int kScreenHeight = 800;
constexpr int kColumnTop = 60;
constexpr int kColumnBottom = 770;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Copies at most `limit` characters of the text, lower-cased.
void CopyLower(char* out, const char* text, size_t limit) {
  // The buffer needs limit + 1 characters for the terminator. Null text gives an empty string.
  size_t i = 0;
  for (; text && text[i] && i < limit; ++i)
    out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  out[i] = '\0';
}

// The next path component: skips separators, takes the run up to the next
// separator. Returns false when the path is used up.
bool NextComponent(const char*& path, const char*& begin, size_t& length) {
  while (*path && IsSeparator(*path)) ++path;
  if (!*path) return false;
  begin = path;
  while (*path && !IsSeparator(*path)) ++path;
  // The path is left on the separator after the component, so repeated calls walk it: "/a//b"
  // gives "a", then "b", then false.
  length = static_cast<size_t>(path - begin);
  return true;
}

// A component as a name: its first 15 characters.
void ComponentName(char* out, const char* begin, size_t length) {
  // The buffer needs kNameLength + 1 characters. Cutting here matches the cut made when an item is
  // named, so a long component still finds its folder.
  length = std::min<size_t>(length, TweakItem::kNameLength);
  std::memcpy(out, begin, length);
  out[length] = '\0';
}

// Ignores case and whatever follows the first kNameLength characters.
bool SameName(const char* a, const char* b) { return strncasecmp(a, b, TweakItem::kNameLength) == 0; }

// printf into the buffer; the characters written, at most size - 1.
size_t Emit(char* buffer, size_t size, const char* format, ...) {
  if (size == 0) return 0;
  va_list args;
  va_start(args, format);
  // vsnprintf returns the length the full text would have had, not what fitted. With a size of 10
  // and a text of 25 characters it returns 25, and the result below becomes 9, so a caller adding
  // up results never steps past its buffer.
  const int n = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  if (n < 0) {
    buffer[0] = '\0';
    return 0;
  }
  return std::min(static_cast<size_t>(n), size - 1);
}

// Drawing on the virtual screen.
class Canvas {
 public:
  // The renderer's area is read once here, so a Canvas is made afresh for each drawing call.
  explicit Canvas(TweakRenderer& r)
      : r_(r), left_(r.Left()), top_(r.Top()), width_(r.Width()), height_(r.Height()) {}
  // The product is formed in 64 bits so that a large width cannot overflow before the division.
  int X(int x) const { return static_cast<int>(static_cast<int64_t>(width_) * x / kScreenWidth) + left_; }
  int Y(int y) const { return static_cast<int>(static_cast<int64_t>(height_) * y / kScreenHeight) + top_; }
  void Line(int x1, int y1, int x2, int y2, uint32_t c) { r_.DrawLine(X(x1), Y(y1), X(x2), Y(y2), c); }
  void Rect(int x, int y, int w, int h, uint32_t c) {
    const int x1 = X(x), y1 = Y(y);
    // Width and height come from the scaled edges, not from scaling w and h, so rectangles that
    // touch on the virtual screen also touch on the real one. On a width of 640, x 10 and w 15
    // give edges 6 and 16, hence 10 pixels, where 15 scaled alone would give 9.
    r_.FillRect(x1, y1, X(x + w) - x1, Y(y + h) - y1, c);
  }
  void Text(int x, int y, const char* text, uint32_t c) { r_.DrawText(X(x), Y(y), text, c); }
  void Triangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t c) {
    r_.DrawTriangle(X(x1), Y(y1), X(x2), Y(y2), X(x3), Y(y3), c);
  }

 private:
  TweakRenderer& r_;
  int left_, top_, width_, height_;
};

float Clamp01(float v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; }  // NaN -> 0

TweakCallback* CloneOf(const TweakCallback& callback) { return callback.Clone(); }

}  // namespace

// ---------------------------------------------------------------------------
// TweakColour

TweakColour TweakColour::FromARGB(uint32_t argb) {
  TweakColour c;
  // Channel 0 is alpha from the top byte, followed by red, green and blue. The shifts are 24, 16,
  // 8 and 0.
  for (int i = 0; i < 4; ++i) c.channel[i] = static_cast<float>((argb >> (24 - 8 * i)) & 0xFF) / 255.0f;
  return c;
}

uint32_t TweakColour::Pack() const {
  uint32_t packed = 0;
  // Channels are clamped first, so no channel can spill into its neighbour. The fraction is
  // dropped: 0.5 gives 127.5, packed as 127.
  for (int i = 0; i < 4; ++i) packed = packed << 8 | static_cast<uint32_t>(Clamp01(channel[i]) * 255.0f);
  return packed;
}

// Hue is returned as a fraction of the full circle, 0 to 1, and alpha is not looked at. Greys have
// no hue and return 0, and black also has saturation 0, which avoids dividing by zero.
void TweakColour::ToHSV(float* hue, float* saturation, float* value) const {
  const float r = channel[1], g = channel[2], b = channel[3];
  const float hi = std::max({r, g, b});
  const float lo = std::min({r, g, b});
  const float d = hi - lo;
  float h = 0.0f;
  if (d > 0.0f) {
    if (r == hi)
      h = (g - b) / d;
    else if (g == hi)
      h = 2.0f + (b - r) / d;
    else
      h = 4.0f + (r - g) / d;
    h /= 6.0f;
    // Reds leaning to blue come out negative and are wrapped. For r 1, g 0, b 0.5 the value is
    // -0.5 / 6 = -0.083, which becomes 0.917.
    if (h < 0.0f) h += 1.0f;
  }
  *hue = h;
  *saturation = hi > 0.0f ? d / hi : 0.0f;
  *value = hi;
}

// Changes red, green and blue and leaves alpha alone. Inputs are clamped to 0..1.
void TweakColour::SetHSV(float hue, float saturation, float value) {
  float h = Clamp01(hue) * 6.0f;
  // Hue 1 is the same colour as hue 0. Without the wrap it would give sector 6, one past the last.
  if (h >= 6.0f) h = 0.0f;
  const float s = Clamp01(saturation), v = Clamp01(value);
  const int sector = static_cast<int>(h);
  const float f = h - static_cast<float>(sector);
  float r, g, b;
  COLOUR_hsvsector(sector, f, s, v, &r, &g, &b);  // h < 6 keeps the sector in 0..5
  channel[1] = r;
  channel[2] = g;
  channel[3] = b;
}

// ---------------------------------------------------------------------------
// Callbacks and renderer

TweakCallback* TweakCallback::Clone() const { return new TweakCallback(*this); }
TweakCallback::~TweakCallback() = default;
// The base class stands for "no callback": invoking it does nothing and IsSet is false, so items
// keep their own value instead of asking a getter.
void TweakCallback::Invoke(void*) {}
bool TweakCallback::IsSet() const { return false; }

TweakRenderer::~TweakRenderer() = default;

// ---------------------------------------------------------------------------
// TweakItem

TweakItem::TweakItem(const char* name, Tweaker* owner) : owner_(owner) {
  // Names are stored in lower case and cut to kNameLength. The exact comparison in FindForLine
  // therefore needs lower-case names in the value text.
  CopyLower(name_, name, kNameLength);
}

TweakItem::~TweakItem() {
  // Clears the tweaker's pointers to this item from the focus, the panes and the parent's open
  // folder. Without it they would dangle.
  if (owner_) owner_->Forget(this);
}

// Because this is noexcept, a null result makes the whole new expression null and the constructor
// does not run. That is how an exhausted pool reaches the null tests in Tweaker::File and
// TweakFolder::Add.
void* TweakItem::operator new(size_t size) noexcept { return QUORIN_alloc(size); }
void TweakItem::operator delete(void* block) noexcept { QUORIN_free(block); }

// Default size in virtual units. Drawing, layout and hit testing all go through Width and Height,
// so an override changes them together.
int TweakItem::Width() const { return 200; }
int TweakItem::Height() const { return 40; }
void TweakItem::LoseFocus() {}
void TweakItem::GainFocus() {}
// Defaults for an item without a value: it writes no text and accepts whatever text it is given.
size_t TweakItem::WriteValue(const char*, char* buffer, size_t size) {
  if (size) buffer[0] = '\0';
  return 0;
}
bool TweakItem::ReadValue(const char*) { return true; }

bool TweakItem::Contains(int px, int py) const {
  // The right and bottom edges are excluded, so a point on the border between two stacked items
  // belongs to the lower one only.
  return px >= x_ && px < x_ + Width() && py >= y_ && py < y_ + Height();
}

// Works out the next focus from released buttons. Next and previous go round the parent's
// children, folders first and then items, and wrap at both ends: with 3 children, previous from
// index 0 gives (0 + 3 - 1) % 3 = 2. Left and back go to the parent. With no parent or no matching
// button the item itself is returned, so focus stays.
TweakItem* TweakItem::Navigate(TweakInput& input) {
  const uint32_t released = input.Released();
  if (parent_ && (released & (TWEAKBTN_NEXT | TWEAKBTN_PREVIOUS))) {
    const int n = parent_->ChildCount();
    int i = 0;
    while (i < n && parent_->ChildAt(i) != this) ++i;
    if (i < n) return parent_->ChildAt((released & TWEAKBTN_NEXT) ? (i + 1) % n : (i + n - 1) % n);
  }
  if (parent_ && (released & (TWEAKBTN_LEFT | TWEAKBTN_BACK))) return parent_;
  return this;
}

TweakItem* TweakItem::HandleInput(TweakInput& input) { return Navigate(input); }

uint32_t TweakItem::Background(const uint32_t* scheme) const {
  const TweakItem* focus = owner_ ? owner_->Focus() : nullptr;
  if (focus == this) return scheme[TWEAKCOL_FOCUS];
  // Items sharing the focused item's parent get a colour of their own, which makes the active
  // column stand out.
  if (focus && parent_ && focus->parent_ == parent_) return scheme[TWEAKCOL_BESIDE];
  return scheme[TWEAKCOL_BACK];
}

void TweakItem::DrawFrame(TweakRenderer& renderer, const uint32_t* scheme) {
  Canvas c(renderer);
  const int w = Width(), h = Height();
  c.Rect(x_, y_, w, h, Background(scheme));
  const uint32_t line = scheme[TWEAKCOL_FRAME];
  c.Line(x_, y_, x_ + w, y_, line);
  c.Line(x_ + w, y_, x_ + w, y_ + h, line);
  c.Line(x_ + w, y_ + h, x_, y_ + h, line);
  c.Line(x_, y_ + h, x_, y_, line);
}

// ---------------------------------------------------------------------------
// TweakFolder

TweakFolder::TweakFolder(const char* name, Tweaker* owner) : TweakItem(name, owner) {}

TweakFolder::~TweakFolder() { Clear(); }

// Deletes the whole subtree, since a folder owns its children. Each child leaves the counted range
// and loses its parent pointer before it is deleted, so nothing run by its destructor can reach it
// through this folder.
void TweakFolder::Clear() {
  open_ = nullptr;
  while (itemCount_ > 0) {
    TweakItem* item = items_[--itemCount_];
    item->parent_ = nullptr;
    delete item;
  }
  while (folderCount_ > 0) {
    TweakFolder* folder = folders_[--folderCount_];
    folder->parent_ = nullptr;
    delete folder;
  }
}

// One index covers both lists: with 2 folders, indices 0 and 1 are folders and index 2 is the
// first item. Navigation, layout and drawing share this order.
TweakItem* TweakFolder::ChildAt(int i) const {
  if (i < 0) return nullptr;
  if (i < folderCount_) return folders_[i];
  return ItemAt(i - folderCount_);
}

TweakFolder* TweakFolder::FindFolder(const char* name) const {
  for (int i = 0; i < folderCount_; ++i)
    if (SameName(folders_[i]->name_, name)) return folders_[i];
  return nullptr;
}

TweakItem* TweakFolder::FindItem(const char* name) const {
  for (int i = 0; i < itemCount_; ++i)
    if (SameName(items_[i]->name_, name)) return items_[i];
  return nullptr;
}

// Walks the path from this folder, creating folders that do not exist, and files the item in the
// last one. On success the folder owns the item; on false the caller still does. Folders created
// before a failure stay in the tree.
bool TweakFolder::Add(const char* path, TweakItem* item) {
  TweakFolder* folder = this;
  const char* rest = path ? path : "";
  const char* begin;
  size_t length;
  while (NextComponent(rest, begin, length)) {
    char name[kNameLength + 1];
    ComponentName(name, begin, length);
    TweakFolder* sub = folder->FindFolder(name);
    if (!sub) {
      if (folder->folderCount_ >= kMaxFolders) return false;
      sub = new TweakFolder(name, owner_);
      if (!sub) return false;
      sub->parent_ = folder;
      folder->folders_[folder->folderCount_++] = sub;
      // A column already on screen is laid out again at once; otherwise the new child would have
      // no position and stay hidden.
      if (folder->columnShown_) folder->LayoutColumn();
    }
    folder = sub;
  }

  for (int i = 0; i < folder->itemCount_; ++i) {
    if (SameName(folder->items_[i]->name_, item->name_)) {
      TweakItem* old = folder->items_[i];
      // An item of the same name is replaced in its slot, so the order of the column is kept. The
      // new item is in place before the old one is deleted, and deleting the old one drops the
      // focus if it had it.
      folder->items_[i] = item;
      item->parent_ = folder;
      old->parent_ = nullptr;
      delete old;
      if (folder->columnShown_) folder->LayoutColumn();
      return true;
    }
  }
  if (folder->itemCount_ >= kMaxItems) return false;
  folder->items_[folder->itemCount_++] = item;
  item->parent_ = folder;
  if (folder->columnShown_) folder->LayoutColumn();
  return true;
}

namespace {

template <typename T>
bool TakeOut(T** list, int& count, const TweakItem* child) {
  for (int i = 0; i < count; ++i) {
    if (list[i] != child) continue;
    // Closes the gap by shifting the rest down, so the remaining children keep their order.
    for (int j = i + 1; j < count; ++j) list[j - 1] = list[j];
    list[--count] = nullptr;
    return true;
  }
  return false;
}

}  // namespace

// Unlinks a child without deleting it; the caller owns it afterwards. Returns false when it is not
// a direct child.
bool TweakFolder::Detach(TweakItem* child) {
  if (!(child->IsFolder() ? TakeOut(folders_, folderCount_, child) : TakeOut(items_, itemCount_, child)))
    return false;
  if (open_ == child) open_ = nullptr;
  child->parent_ = nullptr;
  if (columnShown_) LayoutColumn();
  return true;
}

// Lookup for the value text, stricter than FindFolder and FindItem: case counts and a component
// must match a folder name in full, so one longer than kNameLength finds nothing. Once a folder
// matches, the search stays inside it.
TweakItem* TweakFolder::FindForLine(const char* path, const char* name) {
  const char* rest = path;
  const char* begin;
  size_t length;
  if (!NextComponent(rest, begin, length)) {
    for (int i = 0; i < itemCount_; ++i)
      if (std::strcmp(items_[i]->name_, name) == 0) return items_[i];
    return nullptr;
  }
  for (int i = 0; i < folderCount_; ++i) {
    const char* sub = folders_[i]->name_;
    if (std::strlen(sub) == length && std::strncmp(sub, begin, length) == 0)
      return folders_[i]->FindForLine(rest, name);
  }
  return nullptr;
}

// Stacks the children in one column and makes them visible. Children shown in panes of their own
// take no space and keep their position.
void TweakFolder::LayoutColumn() {
  int total = 0;
  for (int i = 0; i < ChildCount(); ++i) {
    TweakItem* child = ChildAt(i);
    if (!owner_ || owner_->PaneOf(child) < 0) total += child->Height();
  }
  int cx, cy;
  // Only pane headings lie above kColumnTop: they are placed at kColumnTop minus their height,
  // which is 20 for a folder 40 high.
  if (y_ < kColumnTop) {  // a pane's heading: the column hangs below it
    cx = x_;
    cy = kColumnTop;
  } else {  // beside it, to the right where there is room
    // For a width of 200, a folder at x 600 has its column at 800, since 600 + 400 still fits in
    // 1000. One at x 800 has it on the left, at 600.
    cx = x_ + 2 * Width() <= kScreenWidth ? x_ + Width() : x_ - Width();
    cy = y_;
  }
  // Moves the column up so that it ends at kColumnBottom: five items of 40 opened at y 700 start
  // at 770 - 200 = 570. The outer maximum wins for a column too tall to fit, which then starts at
  // kColumnTop.
  cy = std::max(std::min(cy, kColumnBottom - total), kColumnTop);
  for (int i = 0; i < ChildCount(); ++i) {
    TweakItem* child = ChildAt(i);
    if (owner_ && owner_->PaneOf(child) >= 0) continue;  // shown in a pane of its own
    child->SetPosition(cx, cy);
    child->visible_ = true;
    cy += child->Height();
  }
  columnShown_ = true;
  // The open subfolder has just moved, so its column has to follow. One in its own pane hangs
  // below its heading there and is not affected.
  if (open_ && open_->columnShown_ && (!owner_ || owner_->PaneOf(open_) < 0)) open_->LayoutColumn();
}

// Hides the children and, recursively, the columns below them. The folder's own heading stays as
// it is, and children in their own panes stay on screen.
void TweakFolder::HideColumn() {
  for (int i = 0; i < ChildCount(); ++i) {
    TweakItem* child = ChildAt(i);
    if (owner_ && owner_->PaneOf(child) >= 0) continue;
    child->visible_ = false;
    if (child->IsFolder()) static_cast<TweakFolder*>(child)->HideColumn();
  }
  open_ = nullptr;
  columnShown_ = false;
}

// Opens this folder's column and keeps a single chain of open folders: the sibling that was open
// is closed, and so is whatever was open further down. Folders in panes of their own keep their
// columns.
void TweakFolder::GainFocus() {
  if (parent_ && parent_->open_ != this) {
    if (parent_->open_ && (!owner_ || owner_->PaneOf(parent_->open_) < 0)) parent_->open_->HideColumn();
    parent_->open_ = this;
  }
  if (open_ && (!owner_ || owner_->PaneOf(open_) < 0)) open_->HideColumn();
  open_ = nullptr;
  LayoutColumn();
}

TweakItem* TweakFolder::HandleInput(TweakInput& input) {
  const uint32_t released = input.Released();
  if ((released & (TWEAKBTN_RIGHT | TWEAKBTN_ACCEPT)) && ChildCount() > 0) {
    // The first child takes the focus, so it must have a position and be visible.
    if (!columnShown_) LayoutColumn();
    return ChildAt(0);
  }
  if ((released & TWEAKBTN_CLICK) && owner_) owner_->OpenInPane(this);
  return Navigate(input);
}

void TweakFolder::Draw(TweakRenderer& renderer, const uint32_t* scheme) {
  DrawFrame(renderer, scheme);
  Canvas c(renderer);
  c.Text(x_ + 10, y_ + 12, name_, scheme[TWEAKCOL_TEXT]);
  const int right = x_ + Width();
  if (y_ < kColumnTop)  // column below: the marker points down
    c.Triangle(right - 30, y_ + 14, right - 14, y_ + 14, right - 22, y_ + 28, scheme[TWEAKCOL_MARKER]);
  else
    c.Triangle(right - 24, y_ + 12, right - 24, y_ + 28, right - 10, y_ + 20, scheme[TWEAKCOL_MARKER]);
}

size_t TweakFolder::WriteValue(const char* path, char* buffer, size_t size) {
  if (size == 0) return 0;
  buffer[0] = '\0';
  // Extends the path by this folder's name for the children. The root is called with an empty path
  // and passes on "/start", and a folder "video" in it passes on "/start/video".
  const std::string own = std::string(path ? path : "") + "/" + name_;
  size_t used = 0;
  // Each write begins on the terminator of the one before. Once only room for the terminator is
  // left the loops stop, so a buffer that is too small yields cut text that is still terminated.
  for (int i = 0; i < folderCount_ && used + 1 < size; ++i)
    used += folders_[i]->WriteValue(own.c_str(), buffer + used, size - used);
  for (int i = 0; i < itemCount_ && used + 1 < size; ++i)
    used += items_[i]->WriteValue(own.c_str(), buffer + used, size - used);
  return used;
}

// ---------------------------------------------------------------------------
// TweakCheckbox

TweakCheckbox::TweakCheckbox(const char* name, Tweaker* owner, const TweakCallback& setter,
                             const TweakCallback& getter)
    : TweakItem(name, owner), setter_(CloneOf(setter)), getter_(CloneOf(getter)) {}

TweakCheckbox::~TweakCheckbox() {
  delete setter_;
  delete getter_;
}

// Takes the value from the program when a getter is set; otherwise the item's own state stands.
void TweakCheckbox::Refresh() {
  if (getter_ && getter_->IsSet()) getter_->Invoke(&checked_);
}

TweakItem* TweakCheckbox::HandleInput(TweakInput& input) {
  // Refreshing first makes the click invert the program's present value and not the one last
  // drawn.
  Refresh();
  if (input.Released() & (TWEAKBTN_CLICK | TWEAKBTN_ACCEPT)) {
    checked_ = checked_ ? 0 : 1;
    if (setter_) setter_->Invoke(&checked_);
    // Gives the containing folder a pane of its own, so its column stays up when the focus moves
    // on. Nothing happens if it already has one.
    if (owner_ && parent_) owner_->OpenInPane(parent_);
  }
  return Navigate(input);
}

void TweakCheckbox::Draw(TweakRenderer& renderer, const uint32_t* scheme) {
  Refresh();
  DrawFrame(renderer, scheme);
  Canvas c(renderer);
  c.Text(x_ + 10, y_ + 12, name_, scheme[TWEAKCOL_TEXT]);
  const int bx = x_ + Width() - 34, by = y_ + 10;
  c.Rect(bx, by, 20, 20, scheme[TWEAKCOL_BOX]);
  if (checked_) {
    c.Line(bx, by, bx + 20, by + 20, scheme[TWEAKCOL_CROSS]);
    c.Line(bx + 20, by, bx, by + 20, scheme[TWEAKCOL_CROSS]);
  }
}

size_t TweakCheckbox::WriteValue(const char* path, char* buffer, size_t size) {
  return Emit(buffer, size, "\"%s\" \"%s\" \"%i\"\n", path ? path : "", name_, checked_);
}

// ---------------------------------------------------------------------------
// TweakButton

TweakButton::TweakButton(const char* name, Tweaker* owner, const TweakCallback& action)
    : TweakItem(name, owner), action_(CloneOf(action)) {}

TweakButton::~TweakButton() { delete action_; }

TweakItem* TweakButton::HandleInput(TweakInput& input) {
  pressed_ = (input.Buttons() & (TWEAKBTN_CLICK | TWEAKBTN_ACCEPT)) ? 1 : 0;
  // The action runs on release; while the button is held only the pressed look changes.
  if ((input.Released() & (TWEAKBTN_CLICK | TWEAKBTN_ACCEPT)) && action_) action_->Invoke(nullptr);
  return Navigate(input);
}

void TweakButton::Draw(TweakRenderer& renderer, const uint32_t* scheme) {
  DrawFrame(renderer, scheme);
  Canvas c(renderer);
  c.Rect(x_ + 6, y_ + 6, Width() - 12, Height() - 12, scheme[pressed_ ? TWEAKCOL_PRESSED : TWEAKCOL_FACE]);
  c.Text(x_ + 12, y_ + 12, name_, scheme[TWEAKCOL_TEXT]);
}

// ---------------------------------------------------------------------------
// TweakColourItem

TweakColourItem::TweakColourItem(const char* name, Tweaker* owner, const TweakCallback& setter,
                                 const TweakCallback& getter)
    : TweakItem(name, owner), setter_(CloneOf(setter)), getter_(CloneOf(getter)) {
  Refresh();
}

TweakColourItem::~TweakColourItem() {
  delete setter_;
  delete getter_;
}

int TweakColourItem::Height() const { return kHeight; }

void TweakColourItem::Refresh() {
  if (getter_ && getter_->IsSet()) getter_->Invoke(&colour_);
}

// Channels run from 1 to 4, with alpha first; 0 is not valid here. Only the RGB form is stored, so
// in HSV mode channels 2 to 4 are computed from it on each call.
float TweakColourItem::ChannelValue(int channel) const {
  if (hsv_ && channel >= 2) {
    float hsv[3];
    colour_.ToHSV(&hsv[0], &hsv[1], &hsv[2]);
    return hsv[channel - 2];
  }
  return colour_.channel[channel - 1];
}

void TweakColourItem::SetChannelValue(int channel, float value) {
  value = Clamp01(value);
  if (hsv_ && channel >= 2) {
    float hsv[3];
    // Changing one of hue, saturation or value needs the other two, so all three are derived, one
    // is replaced and the result goes back to RGB.
    colour_.ToHSV(&hsv[0], &hsv[1], &hsv[2]);
    hsv[channel - 2] = value;
    colour_.SetHSV(hsv[0], hsv[1], hsv[2]);
    return;
  }
  colour_.channel[channel - 1] = value;
}

// Has two modes. With channel_ 0 the item navigates like others, and a click on the heading row
// switches between RGB and HSV. With channel_ 1 to 4 that channel is being edited: Navigate is not
// called, so next, previous, left and right act on the channels and the focus stays here.
TweakItem* TweakColourItem::HandleInput(TweakInput& input) {
  Refresh();
  const uint32_t held = input.Buttons();
  const uint32_t pressed = input.Pressed();
  const uint32_t released = input.Released();
  const int px = input.X(), py = input.Y();
  const bool inside = Contains(px, py);
  TweakItem* next = this;

  if (channel_ == 0) {
    if (released & TWEAKBTN_ACCEPT) {
      channel_ = 1;
    } else if ((released & TWEAKBTN_CLICK) && inside) {
      if (py < y_ + kRowHeight) {
        hsv_ = !hsv_;
      } else {
        const int row = (py - y_) / kRowHeight;  // 1 to 4
        // The bounds below repeat those of the two small boxes in Draw, and the two must be
        // changed together. Each click moves the channel by 1/255.
        const int top = y_ + row * kRowHeight + 6;
        const bool inRow = py >= top && py < top + 28;
        if (inRow && px >= x_ + 20 && px < x_ + 34)
          SetChannelValue(row, ChannelValue(row) - 1.0f / 255.0f);
        else if (inRow && px >= x_ + Width() - 80 && px < x_ + Width() - 66)
          SetChannelValue(row, ChannelValue(row) + 1.0f / 255.0f);
      }
    }
    next = Navigate(input);
  } else {
    if (released & TWEAKBTN_NEXT)
      channel_ = channel_ % 4 + 1;
    else if (released & TWEAKBTN_PREVIOUS)
      channel_ = (channel_ + 2) % 4 + 1;

    float step = 0.0f;
    uint32_t keys = 0;
    // With fast or medium held, a held direction steps on every call. Without them it steps once
    // per press.
    if (held & TWEAKBTN_FAST) {
      step = 0.02f;
      keys = held;
    } else if (held & TWEAKBTN_MEDIUM) {
      step = 0.01f;
      keys = held;
    } else {
      step = 0.005f;
      keys = pressed;
    }
    if (keys & TWEAKBTN_LEFT) SetChannelValue(channel_, ChannelValue(channel_) - step);
    if (keys & TWEAKBTN_RIGHT) SetChannelValue(channel_, ChannelValue(channel_) + step);

    if (inside && (input.Moved() || (released & TWEAKBTN_CLICK))) {
      // Maps the pointer's place in the slot to 0..255. For a width of 200 the slot is 79 wide, so
      // a point 39 from its left edge gives 39 * 256 / 79 = 126, a value of about 0.494. Points
      // beside the slot are clamped to its ends.
      const int slide = std::clamp((px - x_ - 34) * 256 / (Width() - 121), 0, 255);
      SetChannelValue(channel_, static_cast<float>(slide) / 255.0f);
    }
    // Comes after the slider step, so a click both sets the value and ends the editing.
    if (released & (TWEAKBTN_CLICK | TWEAKBTN_BACK)) channel_ = 0;
  }
  // Runs on every call, changed or not. Since Refresh read the getter first, an untouched colour
  // is handed back as it was read.
  if (setter_) setter_->Invoke(&colour_);
  return next;
}

void TweakColourItem::Draw(TweakRenderer& renderer, const uint32_t* scheme) {
  Refresh();
  DrawFrame(renderer, scheme);
  Canvas c(renderer);
  const int w = Width();
  c.Text(x_ + 10, y_ + 12, name_, scheme[TWEAKCOL_TEXT]);
  c.Rect(x_ + w - 90, y_ + 8, 30, 24, colour_.Pack());
  c.Text(x_ + w - 50, y_ + 12, hsv_ ? "HSV" : "RGB", scheme[TWEAKCOL_TEXT]);
  static const char* const kRgbLabels[4] = {"A", "R", "G", "B"};
  static const char* const kHsvLabels[4] = {"A", "H", "S", "V"};
  for (int ch = 1; ch <= 4; ++ch) {
    const int ry = y_ + ch * kRowHeight;
    const float value = ChannelValue(ch);
    // Relies on the entries for red, green and blue following TWEAKCOL_ALPHA in that order:
    // channel 3 takes TWEAKCOL_ALPHA + 2.
    const uint32_t bar = scheme[ch == 1 ? TWEAKCOL_ALPHA : hsv_ ? TWEAKCOL_HSV : TWEAKCOL_ALPHA + ch - 1];
    c.Text(x_ + 4, ry + 12, (hsv_ ? kHsvLabels : kRgbLabels)[ch - 1], scheme[TWEAKCOL_TEXT]);
    c.Rect(x_ + 20, ry + 6, 14, 28, scheme[TWEAKCOL_BOX]);
    c.Rect(x_ + 34, ry + 10, w - 121, 20, scheme[TWEAKCOL_SLOT]);
    c.Rect(x_ + 34, ry + 10, static_cast<int>(static_cast<float>(w - 121) * value), 20, bar);
    c.Rect(x_ + w - 80, ry + 6, 14, 28, scheme[TWEAKCOL_BOX]);
    char text[16];
    std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(value));
    c.Text(x_ + w - 60, ry + 12, text, scheme[TWEAKCOL_TEXT]);
    if (ch == channel_) {
      c.Line(x_ + 2, ry + 2, x_ + w - 2, ry + 2, scheme[TWEAKCOL_SELECTED]);
      c.Line(x_ + 2, ry + kRowHeight - 2, x_ + w - 2, ry + kRowHeight - 2, scheme[TWEAKCOL_SELECTED]);
    }
  }
}

size_t TweakColourItem::WriteValue(const char* path, char* buffer, size_t size) {
  // Written as alpha, red, green, blue even in HSV mode, so the text does not depend on the
  // display mode.
  return Emit(buffer, size, "\"%s\" \"%s\" \"%.3f %.3f %.3f %.3f \"\n", path ? path : "", name_,
              static_cast<double>(colour_.channel[0]), static_cast<double>(colour_.channel[1]),
              static_cast<double>(colour_.channel[2]), static_cast<double>(colour_.channel[3]));
}

// Expects four numbers separated by blanks and clamps each to 0..1. They are collected in a copy,
// so malformed text leaves the colour unchanged and the setter uncalled.
bool TweakColourItem::ReadValue(const char* text) {
  if (!text) return false;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  TweakColour read = colour_;
  const char* p = text;
  for (int k = 0; k < 4; ++k) {
    while (blank(*p)) ++p;
    const bool negative = *p == '-';
    if (negative) ++p;
    double number = 0.0;
    int digits = 0;
    for (; digit(*p); ++p, ++digits) number = number * 10.0 + (*p - '0');
    if (*p == '.') {
      ++p;
      // Each digit after the point counts a tenth of the one before: ".25" adds 2 * 0.1 and 5 *
      // 0.01.
      for (double scale = 0.1; digit(*p); ++p, ++digits, scale /= 10.0) number += (*p - '0') * scale;
    }
    // Refuses a lone "-" or ".", a missing number, and a number with other characters attached,
    // such as "1.0x".
    if (digits == 0 || (*p && !blank(*p))) return false;
    read.channel[k] = Clamp01(static_cast<float>(negative ? -number : number));
  }
  while (blank(*p)) ++p;
  if (*p) return false;
  colour_ = read;
  if (setter_) setter_->Invoke(&colour_);
  return true;
}

// ---------------------------------------------------------------------------
// Tweaker

namespace {

// Indexed by the TWEAKCOL_ values, so the order must follow that enumeration. Being constexpr it
// needs no start-up code, which matters because the Tweaker constructor copies it before main.
constexpr uint32_t kScheme[TWEAKCOL_COUNT] = {
    0xFF481375, 0xFFFFFFFF, 0xFFB4B4B4, 0x50000000, 0xFF000000, 0xFFAAAAAA,
    0xFF000000, 0xFF000000, 0xFFAAAAAA, 0xFFE0C040, 0xFF303030, 0xFFFFFF00,
    0xFFC0C0C0, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF40A0FF, 0xA0000000,
};

// The program's tweaker exists before main runs.
[[maybe_unused]] Tweaker* const g_tweaker = Tweaker::Instance();

}  // namespace

Tweaker* Tweaker::Instance() {
  // Built on the first call, so code that runs during static initialisation can already add items.
  static Tweaker tweaker;
  return &tweaker;
}

Tweaker::Tweaker() : root_("start", this) {
  std::memcpy(scheme_, kScheme, sizeof(scheme_));
  for (int i = 0; i < kPaneCount; ++i) panes_[i].x = kPaneWidth * i;
  std::snprintf(message_, sizeof(message_), "%s", "Welcome to the Quorin Tweaker System");
  messageColour_ = TweakColour::FromARGB(scheme_[TWEAKCOL_TEXT]);
  // Pane 0 holds the root for good, since OpenInPane starts its search at pane 1. The pane must be
  // filled in before ActivatePane, which ignores empty panes.
  panes_[0].folder = &root_;
  panes_[0].active = true;
  panes_[0].useCount = 1;
  ActivatePane(0);
}

Tweaker::~Tweaker() {
  focus_ = nullptr;
  root_.Clear();
  // The root is a member and is destroyed after this body. Without an owner its destructor no
  // longer calls Forget on a tweaker that is being taken down. The children went earlier, while
  // the panes were still intact.
  root_.owner_ = nullptr;
}

// Called from an item's destructor, so the item is used only for its address and its parent link.
// If its pane was the current one, pane 0 becomes current.
void Tweaker::Forget(TweakItem* item) {
  if (focus_ == item) focus_ = nullptr;
  for (int i = 0; i < kPaneCount; ++i) {
    if (panes_[i].folder != item) continue;
    panes_[i].folder = nullptr;
    panes_[i].active = false;
    if (current_ == i) current_ = 0;
  }
  if (item->parent_ && item->parent_->open_ == item) item->parent_->open_ = nullptr;
}

// Returns -1 for something shown in an ordinary column. The argument must not be null, because
// null would match an empty pane.
int Tweaker::PaneOf(const TweakItem* item) const {
  for (int i = 0; i < kPaneCount; ++i)
    if (panes_[i].folder == item) return i;
  return -1;
}

// Takes ownership in every case: the item ends up in the tree or is deleted. A null item means the
// pool had no room for it.
bool Tweaker::File(const char* path, TweakItem* item) {
  if (!item) return false;
  if (root_.Add(path, item)) return true;
  delete item;
  return false;
}

// The item clones both callbacks, so the caller may pass temporaries.
bool Tweaker::AddCheckbox(const char* path, const char* name, const TweakCallback& setter,
                          const TweakCallback& getter) {
  return File(path, new TweakCheckbox(name, this, setter, getter));
}

bool Tweaker::AddButton(const char* path, const char* name, const TweakCallback& action) {
  return File(path, new TweakButton(name, this, action));
}

bool Tweaker::AddColour(const char* path, const char* name, const TweakCallback& setter,
                        const TweakCallback& getter) {
  return File(path, new TweakColourItem(name, this, setter, getter));
}

// Deletes one item or, with a null name, the folder at the path with everything in it. The path is
// relative to the root and does not include "start". The root itself cannot be removed, and a path
// that leads nowhere is ignored.
void Tweaker::Remove(const char* path, const char* name) {
  char lowered[kMaxPathLength + 1];
  CopyLower(lowered, path, kMaxPathLength);
  TweakFolder* folder = &root_;
  const char* rest = lowered;
  const char* begin;
  size_t length;
  while (NextComponent(rest, begin, length)) {
    char component[TweakItem::kNameLength + 1];
    ComponentName(component, begin, length);
    folder = folder->FindFolder(component);
    if (!folder) return;
  }
  TweakItem* victim = nullptr;
  if (name) {
    char item[TweakItem::kNameLength + 1];
    CopyLower(item, name, TweakItem::kNameLength);
    victim = folder->FindItem(item);
  } else if (folder != &root_) {
    victim = folder;
  }
  if (!victim) return;
  // Detaching first takes the victim out of the lists and lays the column out without it, so no
  // folder still refers to it when it is deleted.
  victim->parent_->Detach(victim);
  delete victim;
}

void Tweaker::SetMessage(const char* text) {
  std::snprintf(message_, sizeof(message_), "%s", text ? text : "");
  // Makes the message fully opaque, whatever alpha it had.
  messageColour_.channel[0] = 1.0f;
}

void Tweaker::SetFocus(TweakItem* item) {
  if (item == focus_) return;
  TweakItem* old = focus_;
  // Set before the two notifications, so both already see the new focus. Focusing the same item
  // again does nothing and sends neither.
  focus_ = item;
  if (old) old->LoseFocus();
  if (item) item->GainFocus();
}

// Gives a folder a heading and column in the least used pane, replacing what was there. The
// current pane is never taken and neither the focus nor the current pane changes. With use counts
// 2, 1, 1 in panes 1 to 3 and pane 2 current, pane 3 is chosen; ties go to the lower number. At
// least three panes are needed for a candidate to exist in every case.
void Tweaker::OpenInPane(TweakFolder* folder) {
  if (!folder || PaneOf(folder) >= 0) return;
  int best = -1;
  for (int i = 1; i < kPaneCount; ++i) {
    if (i == current_) continue;
    if (best < 0 || panes_[i].useCount < panes_[best].useCount) best = i;
  }
  TweakerPane& pane = panes_[best];
  TweakFolder* old = pane.folder;
  // Has to precede the layouts below, which use PaneOf: the folder now leaves its parent's column
  // and the old one may return to its own.
  pane.folder = folder;
  pane.active = true;
  ++pane.useCount;
  folder->SetPosition(pane.x, kColumnTop - folder->Height());
  folder->visible_ = true;
  if (folder->columnShown_) folder->LayoutColumn();
  if (folder->parent_ && folder->parent_->columnShown_) folder->parent_->LayoutColumn();
  if (old) {  // back into its parent's column, which shows it again when laid out
    old->HideColumn();
    old->visible_ = false;
    if (old->parent_ && old->parent_->columnShown_) old->parent_->LayoutColumn();
  }
}

void Tweaker::ActivatePane(int pane) {
  if (pane < 0 || pane >= kPaneCount || !panes_[pane].folder) return;
  TweakFolder* folder = panes_[pane].folder;
  folder->SetPosition(panes_[pane].x, kColumnTop - folder->Height());
  folder->visible_ = true;
  current_ = pane;
  // SetFocus returns early for the item already in focus, so GainFocus is called directly to lay
  // the column out at the pane.
  if (focus_ == folder)
    folder->GainFocus();
  else
    SetFocus(folder);
}

namespace {

// Searches the open subfolder's column first, then this folder's children, then its heading.
// Folders in other panes are skipped, as HitTest reaches them through their pane.
TweakItem* HitTree(const Tweaker& tweaker, TweakFolder* folder, int px, int py) {
  TweakFolder* open = folder->OpenFolder();
  if (open && tweaker.PaneOf(open) < 0)
    if (TweakItem* hit = HitTree(tweaker, open, px, py)) return hit;
  for (int i = 0; i < folder->ChildCount(); ++i) {
    TweakItem* child = folder->ChildAt(i);
    // The open folder's heading was already tested by the recursive call.
    if (child == open || tweaker.PaneOf(child) >= 0) continue;
    if (child->Visible() && child->Contains(px, py)) return child;
  }
  return folder->Visible() && folder->Contains(px, py) ? folder : nullptr;
}

// Closed folders need no test of their own: HideColumn made their children invisible, so the
// recursion draws only the heading.
void DrawTree(const Tweaker& tweaker, TweakFolder* folder, TweakRenderer& renderer, const uint32_t* scheme) {
  if (folder->Visible()) folder->Draw(renderer, scheme);
  for (int i = 0; i < folder->ChildCount(); ++i) {
    TweakItem* child = folder->ChildAt(i);
    if (!child->Visible() || tweaker.PaneOf(child) >= 0) continue;
    if (child->IsFolder())
      DrawTree(tweaker, static_cast<TweakFolder*>(child), renderer, scheme);
    else
      child->Draw(renderer, scheme);
  }
}

}  // namespace

TweakItem* Tweaker::HitTest(int px, int py) {
  // The current pane is tested first because Draw paints it last, on top of the others.
  if (panes_[current_].folder)
    if (TweakItem* hit = HitTree(*this, panes_[current_].folder, px, py)) return hit;
  for (int i = 0; i < kPaneCount; ++i) {
    if (i == current_ || !panes_[i].folder) continue;
    if (TweakItem* hit = HitTree(*this, panes_[i].folder, px, py)) return hit;
  }
  return nullptr;
}

void Tweaker::HandleInput(TweakInput& input) {
  const int px = input.X(), py = input.Y();
  const uint32_t released = input.Released();
  // Focus is dropped when the pointer is off the focused item and either a click was released or
  // the low eight bits of the buttons amount to 64 or more. This comes before the hit test, so a
  // moved pointer can still give the focus to what lies under it.
  if (focus_ && !focus_->Contains(px, py) &&
      ((input.Buttons() & 0xFF) >= 64 || (released & (TWEAKBTN_CLICK | TWEAKBTN_RIGHTCLICK))))
    SetFocus(nullptr);
  if (input.Moved())
    if (TweakItem* hit = HitTest(px, py)) SetFocus(hit);

  // On a pane's heading (or with nothing focused) left and right move
  // between the panes that show a folder.
  if ((!focus_ || focus_ == panes_[current_].folder) && (released & (TWEAKBTN_LEFT | TWEAKBTN_RIGHT))) {
    // Stepping by kPaneCount - 1 is one step back modulo the count: with 4 panes, left from pane 0
    // tries 3, then 2, then 1. The last round returns to the current pane, so a single filled pane
    // is simply activated again.
    const int step = (released & TWEAKBTN_RIGHT) ? 1 : kPaneCount - 1;
    for (int i = 1; i <= kPaneCount; ++i) {
      const int pane = (current_ + step * i) % kPaneCount;
      if (panes_[pane].folder) {
        ActivatePane(pane);
        break;
      }
    }
    // The buttons have been used for the panes, so the focused folder must not handle them a
    // second time.
    return;
  }
  // The handler's result becomes the focus, and SetFocus ignores it when it is the same item.
  if (focus_) SetFocus(focus_->HandleInput(input));
}

void Tweaker::Draw(TweakRenderer& renderer) {
  for (int i = 0; i < kPaneCount; ++i)
    if (i != current_ && panes_[i].folder) DrawTree(*this, panes_[i].folder, renderer, scheme_);
  if (panes_[current_].folder) DrawTree(*this, panes_[current_].folder, renderer, scheme_);
  Canvas c(renderer);
  c.Rect(0, kColumnBottom + 4, kScreenWidth, kScreenHeight - kColumnBottom - 4, scheme_[TWEAKCOL_MESSAGE]);
  c.Text(10, kColumnBottom + 10, message_, messageColour_.Pack());
}

// ---------------------------------------------------------------------------
// Value text

size_t Tweaker::WriteValues(char* buffer, size_t size) { return root_.WriteValue("", buffer, size); }

namespace {

// Points into the line being split, so it is not terminated and lasts only as long as the text.
struct Field {
  const char* text;
  size_t length;
};

// Splits a line into its three quoted fields; the reason when it cannot.
const char* SplitLine(const char* s, size_t n, Field* fields) {
  size_t i = 0;
  for (int f = 0; f < 3; ++f) {
    if (f > 0) {
      if (i >= n || s[i] != ' ') return "fields must be separated by one blank";
      ++i;
    }
    if (i >= n || s[i] != '"') return "a field must begin with a double quote";
    const size_t start = ++i;
    // There is no escape character, so a field cannot contain a double quote. For the line
    // "/start/video" "gamma" "1.0" the field lengths are 12, 5 and 3.
    while (i < n && s[i] != '"') {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (c < 0x20 && c != '\t') return "control character in a field";
      ++i;
    }
    if (i >= n) return "a field has no closing double quote";
    fields[f] = {s + start, i - start};
    ++i;
  }
  if (i != n) return "text after the third field";
  return nullptr;
}

}  // namespace

// Applies the lines one by one: a refused line is reported and counted, and the rest still run, so
// earlier changes stay. The text needs no terminator, only its length. Null text counts as empty.
TweakReadResult Tweaker::ReadValues(const char* text, size_t length) {
  TweakReadResult result;
  if (!text) length = 0;
  size_t pos = 0;
  int lineNumber = 0;
  while (pos < length) {
    const char* line = text + pos;
    const void* lf = std::memchr(line, '\n', length - pos);
    size_t n = lf ? static_cast<size_t>(static_cast<const char*>(lf) - line) : length - pos;
    // Advances past the line before it is examined, so every way out of the loop body moves on.
    pos += n + (lf ? 1 : 0);
    ++lineNumber;
    if (n > 0 && line[n - 1] == '\r') --n;
    // Blank lines count towards the line number but are neither applied nor refused.
    if (n == 0) continue;

    const char* reason = nullptr;
    Field fields[3];
    char path[kMaxPathLength + 1], name[TweakItem::kNameLength + 1], value[kMaxValueLength + 1];
    if (n > kMaxLineLength)
      reason = "line too long";
    else
      reason = SplitLine(line, n, fields);
    if (!reason) {
      // These limits match the buffers above, so they must be checked before the copies. Names
      // that are too long are refused here, not cut.
      if (fields[0].length > kMaxPathLength)
        reason = "path too long";
      else if (fields[1].length == 0 || fields[1].length > TweakItem::kNameLength)
        reason = "name empty or too long";
      else if (fields[2].length > kMaxValueLength)
        reason = "value too long";
    }
    if (!reason) {
      std::memcpy(path, fields[0].text, fields[0].length);
      path[fields[0].length] = '\0';
      std::memcpy(name, fields[1].text, fields[1].length);
      name[fields[1].length] = '\0';
      std::memcpy(value, fields[2].text, fields[2].length);
      value[fields[2].length] = '\0';
      // The path starts at the root folder, "/start".
      const char* rest = path;
      const char* begin;
      size_t count;
      TweakItem* item = nullptr;
      // The length is compared as well, since strncmp over count characters alone would accept
      // "/sta" for the root.
      if (NextComponent(rest, begin, count) && count == std::strlen(root_.name_) &&
          std::strncmp(begin, root_.name_, count) == 0)
        item = root_.FindForLine(rest, name);
      if (!item)
        reason = "no such tweak";
      else if (!item->ReadValue(value))
        reason = "malformed value";
    }
    if (reason) {
      PRINT_alert("Tweaker - value line %d refused: %s\n", lineNumber, reason);
      // Only the first refusal is kept for the caller. The reasons are string literals, so the
      // pointer stays valid after the return.
      if (result.refused++ == 0) {
        result.firstRefusedLine = lineNumber;
        result.firstReason = reason;
      }
    } else {
      ++result.applied;
    }
  }
  return result;
}

// ---------------------------------------------------------------------------
// Number items and the further entry points

namespace {

// One number between blanks, tabs and line feeds: an optional minus sign,
// digits and, when points are allowed, an optional point and digits. False
// for anything else.
bool ParseNumber(const char* text, bool allowPoint, double* out) {
  if (!text) return false;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const char* p = text;
  while (blank(*p)) ++p;
  const bool negative = *p == '-';
  if (negative) ++p;
  double number = 0.0;
  int digits = 0;
  // Stops after 40 digits, which keeps the number far inside the range of a double. A further
  // digit then fails the end test below and the text is refused.
  for (; digit(*p) && digits < 40; ++p, ++digits) number = number * 10.0 + (*p - '0');
  if (allowPoint && *p == '.') {
    ++p;
    for (double scale = 0.1; digit(*p); ++p, ++digits, scale /= 10.0) number += (*p - '0') * scale;
  }
  while (blank(*p)) ++p;
  // Text with a point is refused when points are not allowed: "3.0" fails for an integer. The
  // output is written only on success.
  if (digits == 0 || *p) return false;
  *out = negative ? -number : number;
  return true;
}

template <typename T>
T ClampTo(double v, T minimum, T maximum) {
  if (!(v >= static_cast<double>(minimum))) return minimum;  // NaN -> minimum
  if (v > static_cast<double>(maximum)) return maximum;
  // Reached only when the value lies within the bounds, so the conversion cannot overflow. A
  // double holds every int32_t exactly, so the comparisons above are exact too.
  return static_cast<T>(v);
}

}  // namespace

template <typename T>
TweakNumberItem<T>::TweakNumberItem(const char* name, Tweaker* owner, const TweakCallback& setter,
                                    const TweakCallback& getter, T minimum, T maximum, T step)
    : TweakItem(name, owner),
      setter_(CloneOf(setter)),
      getter_(CloneOf(getter)),
      minimum_(minimum <= maximum ? minimum : maximum),
      maximum_(minimum <= maximum ? maximum : minimum),
      step_(step) {
  // A step that is not positive, or is NaN, is replaced. Floats get a hundredth of the range, so 0
  // to 5 gives 0.05, or 1 when the range is empty; integers get 1.
  if (!(step_ > T())) {
    if constexpr (std::is_floating_point_v<T>) {
      step_ = (maximum_ - minimum_) / 100.0f;
      if (!(step_ > 0.0f)) step_ = 1.0f;
    } else {
      step_ = 1;
    }
  }
  // Gives Refresh a valid value to start from, which also stays in force when no getter is set.
  value_ = minimum_;
  Refresh();
}

template <typename T>
TweakNumberItem<T>::~TweakNumberItem() {
  delete setter_;
  delete getter_;
}

template <typename T>
void TweakNumberItem<T>::Refresh() {
  if (getter_ && getter_->IsSet()) {
    T v = value_;
    // The getter writes to a local copy, so value_ only ever receives the clamped number. The
    // program's own variable is not touched by this.
    getter_->Invoke(&v);
    value_ = ClampTo<T>(static_cast<double>(v), minimum_, maximum_);
  }
}

// Stores the value and reports it to the program. Callers clamp it beforehand.
template <typename T>
void TweakNumberItem<T>::Set(T value) {
  value_ = value;
  if (setter_) setter_->Invoke(&value_);
}

template <typename T>
TweakItem* TweakNumberItem<T>::HandleInput(TweakInput& input) {
  Refresh();
  const uint32_t pressed = input.Pressed();
  if (pressed & (TWEAKBTN_LEFT | TWEAKBTN_RIGHT)) {
    const double steps = (input.Buttons() & TWEAKBTN_FAST) ? 10.0 : 1.0;
    // Computed in double so that a step near the ends of int32_t cannot overflow before it is
    // clamped. With value 95, step 1, maximum 100 and fast held, right gives 105, stored as 100.
    const double delta = (pressed & TWEAKBTN_RIGHT ? 1.0 : -1.0) * steps * static_cast<double>(step_);
    Set(ClampTo<T>(static_cast<double>(value_) + delta, minimum_, maximum_));
    return this;
  }
  return Navigate(input);
}

template <typename T>
void TweakNumberItem<T>::Draw(TweakRenderer& renderer, const uint32_t* scheme) {
  Refresh();
  DrawFrame(renderer, scheme);
  Canvas c(renderer);
  c.Text(x_ + 10, y_ + 12, name_, scheme[TWEAKCOL_TEXT]);
  char text[32];
  if constexpr (std::is_floating_point_v<T>)
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value_));
  else
    std::snprintf(text, sizeof text, "%i", static_cast<int>(value_));
  c.Text(x_ + Width() - 80, y_ + 12, text, scheme[TWEAKCOL_TEXT]);
}

template <typename T>
size_t TweakNumberItem<T>::WriteValue(const char* path, char* buffer, size_t size) {
  // Fetches the program's present value, so the text does not hold what was last drawn.
  Refresh();
  if constexpr (std::is_floating_point_v<T>)
    return Emit(buffer, size, "\"%s\" \"%s\" \"%.3f\"\n", path ? path : "", name_,
                static_cast<double>(value_));
  else
    return Emit(buffer, size, "\"%s\" \"%s\" \"%i\"\n", path ? path : "", name_, static_cast<int>(value_));
}

template <typename T>
bool TweakNumberItem<T>::ReadValue(const char* text) {
  double number = 0.0;
  if (!ParseNumber(text, std::is_floating_point_v<T>, &number)) return false;
  // A well-formed number outside the range is clamped, not refused.
  Set(ClampTo<T>(number, minimum_, maximum_));
  return true;
}

// The member functions are defined in this source file, so each type used elsewhere has to be
// instantiated here.
template class TweakNumberItem<int32_t>;
template class TweakNumberItem<float>;

bool Tweaker::AddInt(const char* path, const char* name, const TweakCallback& setter,
                     const TweakCallback& getter, int32_t minimum, int32_t maximum, int32_t step) {
  return File(path, new TweakIntItem(name, this, setter, getter, minimum, maximum, step));
}

bool Tweaker::AddFloat(const char* path, const char* name, const TweakCallback& setter,
                       const TweakCallback& getter, float minimum, float maximum, float step) {
  return File(path, new TweakFloatItem(name, this, setter, getter, minimum, maximum, step));
}

bool Tweaker::AddToggle(const char* path, const char* name, const TweakCallback& setter,
                        const TweakCallback& getter) {
  return AddCheckbox(path, name, setter, getter);
}

// Looks up an item or, with a null name, a folder. The path is relative to the root, without
// "start", and a null path means the root. Case is ignored and long names are cut, as when items
// are added. The result stays owned by the tree and is valid until it is removed or replaced.
TweakItem* Tweaker::Find(const char* path, const char* name) {
  TweakFolder* folder = &root_;
  const char* rest = path ? path : "";
  const char* begin;
  size_t length;
  while (NextComponent(rest, begin, length)) {
    char component[TweakItem::kNameLength + 1];
    ComponentName(component, begin, length);
    folder = folder->FindFolder(component);
    if (!folder) return nullptr;
  }
  if (!name) return folder;
  char item[TweakItem::kNameLength + 1];
  CopyLower(item, name, TweakItem::kNameLength);
  return folder->FindItem(item);
}

void Tweaker::ShowMessage(const char* text) { SetMessage(text); }
