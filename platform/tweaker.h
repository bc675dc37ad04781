// The tweaker: a registry of named run-time tweaks for developers.
//
// Modules publish check boxes, buttons and colour pickers in a tree of folders
// addressed by paths such as "rendering/3d grass/color". Each tweak may hold
// callback objects through which it reads and writes the value it stands for.
// The tweaker also keeps an on-screen menu model (five panes of folders, a
// focused item, key and pointer handling, drawing through a renderer) and a
// text form of the tweak values, one line a tweak:
//
//   "<folder path>" "<item name>" "<value>"
//
// Items live in a heap of their own, "Quorin Class" (QUORIN_alloc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

class TweakInput;
class TweakFolder;
class Tweaker;

// Memory for one item from the item pool; null (after a message on the
// standard output) when the pool cannot supply it.
void* QUORIN_alloc(size_t size);
// Returns an item's memory to the pool; nothing once the pool's heap is gone.
void QUORIN_free(void* block);
// Gives the pool's heap back to the main heap when no item is left in it
// (tests use it to leave the heap slots as they found them). False while
// items remain.
bool QUORIN_shutdown();

constexpr size_t QUORIN_POOLSIZE = 512000;

// A colour of four channels from 0 to 1: channel 0 alpha, then red, green,
// blue.
struct TweakColour {
  float channel[4] = {1.0f, 0.0f, 0.0f, 0.0f};

  static TweakColour FromARGB(uint32_t argb);
  // Channel 0 in the top byte, each channel truncated from channel x 255.
  uint32_t Pack() const;
  // Hue (in turns), saturation and value, each from 0 to 1.
  void ToHSV(float* hue, float* saturation, float* value) const;
  // Sets red, green and blue from a hue, saturation and value; alpha stays.
  void SetHSV(float hue, float saturation, float value);
};

// The callback objects that tweaks hold. An empty callback (this base class)
// is not bound and does nothing.
class TweakCallback {
 public:
  TweakCallback() = default;
  TweakCallback(const TweakCallback&) = default;
  TweakCallback& operator=(const TweakCallback&) = default;
  virtual TweakCallback* Clone() const;
  virtual ~TweakCallback();
  // A setter takes the new value, a getter fills it in, an action takes
  // nothing (null).
  virtual void Invoke(void* value);
  virtual bool IsSet() const;
};

// A setter or getter over a value of type T (uint8_t for check boxes,
// TweakColour for colours).
template <typename T>
class TweakFunction : public TweakCallback {
 public:
  explicit TweakFunction(std::function<void(T&)> fn) : fn_(std::move(fn)) {}
  TweakCallback* Clone() const override { return new TweakFunction(*this); }
  void Invoke(void* value) override {
    if (fn_ && value) fn_(*static_cast<T*>(value));
  }
  bool IsSet() const override { return static_cast<bool>(fn_); }

 private:
  std::function<void(T&)> fn_;
};

// The action of a button.
class TweakAction : public TweakCallback {
 public:
  explicit TweakAction(std::function<void()> fn) : fn_(std::move(fn)) {}
  TweakCallback* Clone() const override { return new TweakAction(*this); }
  void Invoke(void*) override {
    if (fn_) fn_();
  }
  bool IsSet() const override { return static_cast<bool>(fn_); }

 private:
  std::function<void()> fn_;
};

// The drawing target of the menu. The menu draws on a virtual 1000 x 800
// screen; every point reaches the renderer as
//   x' = trunc(width x x / 1000) + left,  y' = trunc(height x y / 800) + top.
class TweakRenderer {
 public:
  virtual int Left() = 0;
  virtual int Top() = 0;
  virtual int Width() = 0;
  virtual int Height() = 0;
  virtual void DrawLine(int x1, int y1, int x2, int y2, uint32_t colour) = 0;
  virtual void FillRect(int x, int y, int w, int h, uint32_t colour) = 0;
  virtual void DrawText(int x, int y, const char* text, uint32_t colour) = 0;
  virtual void DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t colour) = 0;
  virtual ~TweakRenderer();
};

// Colours of the menu's scheme.
enum TweakSchemeColour {
  TWEAKCOL_FOCUS = 0,      // focused item 0xFF481375
  TWEAKCOL_TEXT = 1,       // text 0xFFFFFFFF
  TWEAKCOL_FRAME = 2,      // item frame lines 0xFFB4B4B4
  TWEAKCOL_BACK = 3,       // item background 0x50000000
  TWEAKCOL_BESIDE = 4,     // items beside the focused one 0xFF000000
  TWEAKCOL_BOX = 5,        // check box square 0xFFAAAAAA
  TWEAKCOL_CROSS = 6,      // check box cross 0xFF000000
  TWEAKCOL_FACE = 7,       // button face 0xFF000000
  TWEAKCOL_PRESSED = 8,    // button face while pressed 0xFFAAAAAA
  TWEAKCOL_MARKER = 9,     // folder marker
  TWEAKCOL_SLOT = 10,      // colour channel bar background
  TWEAKCOL_SELECTED = 11,  // selected colour channel
  TWEAKCOL_ALPHA = 12,     // channel bars: alpha, red, green, blue
  TWEAKCOL_RED = 13,
  TWEAKCOL_GREEN = 14,
  TWEAKCOL_BLUE = 15,
  TWEAKCOL_HSV = 16,      // channel bars in HSV mode
  TWEAKCOL_MESSAGE = 17,  // message line background
  TWEAKCOL_COUNT = 18,
};

// Buttons of the input source's word that the menu reads.
enum TweakKey : uint32_t {
  TWEAKBTN_ACCEPT = 0x1,  // Enter, Space
  TWEAKBTN_BACK = 0x2,    // B, Escape, Backspace
  TWEAKBTN_FAST = 0x4,    // Shift, right mouse button
  TWEAKBTN_MEDIUM = 0x8,  // Control
  TWEAKBTN_CLICK = 0x40,  // left mouse button
  TWEAKBTN_RIGHTCLICK = 0x80,
  TWEAKBTN_LEFT = 0x400,
  TWEAKBTN_RIGHT = 0x800,
  TWEAKBTN_PREVIOUS = 0x1000,
  TWEAKBTN_NEXT = 0x2000,
};

class TweakItem {
 public:
  static constexpr int kNameLength = 15;

  // The name is cut to 15 characters and lower-cased.
  TweakItem(const char* name, Tweaker* owner);
  virtual ~TweakItem();
  TweakItem(const TweakItem&) = delete;
  TweakItem& operator=(const TweakItem&) = delete;

  virtual int Width() const;
  virtual int Height() const;
  virtual void LoseFocus();
  virtual void GainFocus();
  virtual void Draw(TweakRenderer& renderer, const uint32_t* scheme) = 0;
  // Returns the item to focus next (this item to keep it, null for none).
  virtual TweakItem* HandleInput(TweakInput& input);
  // Writes this item's lines under the folder path; returns the characters
  // written (never more than size - 1; the text is terminated when size > 0).
  virtual size_t WriteValue(const char* path, char* buffer, size_t size);
  // Takes a value text; false when the text is no value of this item.
  virtual bool ReadValue(const char* text);
  virtual bool IsFolder() const { return false; }

  // Items come from the item pool; a new-expression yields null when the
  // pool is exhausted.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  const char* Name() const { return name_; }
  int X() const { return x_; }
  int Y() const { return y_; }
  void SetPosition(int x, int y) {
    x_ = x;
    y_ = y;
  }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  TweakFolder* Parent() const { return parent_; }
  Tweaker* Owner() const { return owner_; }
  bool Contains(int px, int py) const;

 protected:
  friend class TweakFolder;
  friend class Tweaker;

  // Sibling and parent navigation shared by every item.
  TweakItem* Navigate(TweakInput& input);
  // Background colour: focused, beside the focused item, or plain.
  uint32_t Background(const uint32_t* scheme) const;
  void DrawFrame(TweakRenderer& renderer, const uint32_t* scheme);

  char name_[kNameLength + 1];
  int x_ = 0;
  int y_ = 0;
  bool visible_ = false;
  TweakFolder* parent_ = nullptr;
  Tweaker* owner_;
};

class TweakFolder : public TweakItem {
 public:
  static constexpr int kMaxItems = 16;
  static constexpr int kMaxFolders = 16;

  TweakFolder(const char* name, Tweaker* owner);
  ~TweakFolder() override;

  void GainFocus() override;
  void Draw(TweakRenderer& renderer, const uint32_t* scheme) override;
  TweakItem* HandleInput(TweakInput& input) override;
  size_t WriteValue(const char* path, char* buffer, size_t size) override;
  bool IsFolder() const override { return true; }

  // Files the item under the path (components separated by "/" or "\",
  // created as needed). False when it could not be filed; the caller still
  // owns the item then.
  bool Add(const char* path, TweakItem* item);
  // Hands a value line to the item it addresses: an empty path names an item
  // of this folder, else the first component names a sub-folder (exact names).
  // Null when no item is addressed.
  TweakItem* FindForLine(const char* path, const char* name);

  int ItemCount() const { return itemCount_; }
  int FolderCount() const { return folderCount_; }
  TweakItem* ItemAt(int i) const { return i >= 0 && i < itemCount_ ? items_[i] : nullptr; }
  TweakFolder* FolderAt(int i) const { return i >= 0 && i < folderCount_ ? folders_[i] : nullptr; }
  // Lookups without regard to case (names are compared on their first 15
  // characters).
  TweakFolder* FindFolder(const char* name) const;
  TweakItem* FindItem(const char* name) const;
  // Sub-folders first, then items.
  int ChildCount() const { return folderCount_ + itemCount_; }
  TweakItem* ChildAt(int i) const;
  TweakFolder* OpenFolder() const { return open_; }
  bool ColumnShown() const { return columnShown_; }

  // Places the children as a column beside or below this folder and shows
  // them.
  void LayoutColumn();
  // Hides the children and, below them, every open column.
  void HideColumn();
  // Takes a child out without destroying it; true when it was there.
  bool Detach(TweakItem* child);
  // Destroys every child.
  void Clear();

 private:
  friend class Tweaker;

  TweakItem* items_[kMaxItems] = {};
  TweakFolder* folders_[kMaxFolders] = {};
  int itemCount_ = 0;
  int folderCount_ = 0;
  TweakFolder* open_ = nullptr;  // the sub-folder whose column is open
  bool columnShown_ = false;
};

class TweakCheckbox : public TweakItem {
 public:
  TweakCheckbox(const char* name, Tweaker* owner, const TweakCallback& setter, const TweakCallback& getter);
  ~TweakCheckbox() override;

  void Draw(TweakRenderer& renderer, const uint32_t* scheme) override;
  TweakItem* HandleInput(TweakInput& input) override;
  size_t WriteValue(const char* path, char* buffer, size_t size) override;

  uint8_t Checked() const { return checked_; }

 private:
  void Refresh();

  TweakCallback* setter_;
  TweakCallback* getter_;
  uint8_t checked_ = 0;
};

class TweakButton : public TweakItem {
 public:
  TweakButton(const char* name, Tweaker* owner, const TweakCallback& action);
  ~TweakButton() override;

  void Draw(TweakRenderer& renderer, const uint32_t* scheme) override;
  TweakItem* HandleInput(TweakInput& input) override;

  bool Pressed() const { return pressed_ != 0; }

 private:
  TweakCallback* action_;
  uint8_t pressed_ = 0;
};

class TweakColourItem : public TweakItem {
 public:
  static constexpr int kHeight = 200;
  static constexpr int kRowHeight = 40;

  TweakColourItem(const char* name, Tweaker* owner, const TweakCallback& setter, const TweakCallback& getter);
  ~TweakColourItem() override;

  int Height() const override;
  void Draw(TweakRenderer& renderer, const uint32_t* scheme) override;
  TweakItem* HandleInput(TweakInput& input) override;
  size_t WriteValue(const char* path, char* buffer, size_t size) override;
  // Four numbers (optional minus, digits, optional point and digits) between
  // blanks, tabs and line feeds, each clamped to 0..1; then the setter.
  bool ReadValue(const char* text) override;

  const TweakColour& Colour() const { return colour_; }
  bool HsvMode() const { return hsv_; }
  int SelectedChannel() const { return channel_; }

 private:
  void Refresh();
  // Channel 1 to 4 as edited: alpha, then red, green, blue or, in HSV mode,
  // hue, saturation, value.
  float ChannelValue(int channel) const;
  void SetChannelValue(int channel, float value);

  TweakCallback* setter_;
  TweakCallback* getter_;
  TweakColour colour_;
  bool hsv_ = false;
  int channel_ = 0;  // 0 none, 1 to 4
};

struct TweakerPane {
  int x = 0;
  TweakFolder* folder = nullptr;
  bool active = false;
  int useCount = 0;
};

// Outcome of reading value text.
struct TweakReadResult {
  int applied = 0;
  int refused = 0;
  int firstRefusedLine = 0;           // 1-based; 0 when none was refused
  const char* firstReason = nullptr;  // why that line was refused
};

class Tweaker {
 public:
  static constexpr int kPaneCount = 5;
  static constexpr int kPaneWidth = 200;
  static constexpr int kMessageLength = 63;
  static constexpr size_t kMaxPathLength = 159;
  // Value text limits: a longer line is refused.
  static constexpr size_t kMaxLineLength = 511;
  static constexpr size_t kMaxValueLength = 127;

  // The one tweaker of the program, made before main and destroyed at exit.
  static Tweaker* Instance();

  // Tests make tweakers of their own.
  Tweaker();
  ~Tweaker();
  Tweaker(const Tweaker&) = delete;
  Tweaker& operator=(const Tweaker&) = delete;

  // Build an item from the item pool and file it under the path. Each item
  // keeps copies of the callbacks it is given. False when it was not filed.
  bool AddCheckbox(const char* path, const char* name, const TweakCallback& setter,
                   const TweakCallback& getter);
  bool AddButton(const char* path, const char* name, const TweakCallback& action);
  bool AddColour(const char* path, const char* name, const TweakCallback& setter,
                 const TweakCallback& getter);
  // With a name: removes and destroys that item of the folder the path names.
  // Without: removes and destroys that folder with everything in it (never the
  // root). An unknown path or name does nothing.
  void Remove(const char* path, const char* name);
  void SetMessage(const char* text);

  // The menu: one step of input, and drawing.
  void HandleInput(TweakInput& input);
  void Draw(TweakRenderer& renderer);

  // Value text of every tweak, the root's own path being "/start".
  size_t WriteValues(char* buffer, size_t size);
  // Reads value text from outside: each line is checked and applied or
  // refused with a report on the alert channel.
  TweakReadResult ReadValues(const char* text, size_t length);

  TweakFolder* Root() { return &root_; }
  TweakItem* Focus() const { return focus_; }
  void SetFocus(TweakItem* item);
  const TweakerPane& Pane(int i) const { return panes_[i]; }
  int CurrentPane() const { return current_; }
  // Puts the folder into the pane that shows it, else into the pane (not the
  // current one, not the root's) with the lowest use count.
  void OpenInPane(TweakFolder* folder);
  void ActivatePane(int pane);
  bool Active() const { return active_; }
  const char* Message() const { return message_; }
  const TweakColour& MessageColour() const { return messageColour_; }
  const uint32_t* Scheme() const { return scheme_; }
  // The topmost visible item under the point, or null.
  TweakItem* HitTest(int px, int py);
  // The pane that shows the item, or -1.
  int PaneOf(const TweakItem* item) const;

 private:
  friend class TweakItem;

  // An item is going away: nothing may keep pointing at it.
  void Forget(TweakItem* item);
  bool File(const char* path, TweakItem* item);

  TweakFolder root_;
  TweakerPane panes_[kPaneCount];
  int current_ = 0;
  TweakItem* focus_ = nullptr;
  bool active_ = false;
  char message_[kMessageLength + 1];
  TweakColour messageColour_;
  uint32_t scheme_[TWEAKCOL_COUNT];
};
