// Pointer input source of the tweaker and the on-screen prompts.
//
// A derived source supplies the raw state (refresh, the held button word and
// the pointer's steps); Poll turns it into a pointer on the tweaker's virtual
// 1000 x 800 screen and into edge words that hold only this poll's changes.
#pragma once

#include <cstdint>

class TweakInput {
 public:
  static constexpr int kScreenWidth = 1000;
  static constexpr int kScreenHeight = 800;

  // The pointer starts at the given point (the screen's centre by default),
  // clamped to the screen.
  explicit TweakInput(int x = kScreenWidth / 2, int y = kScreenHeight / 2);
  virtual ~TweakInput();
  TweakInput(const TweakInput&) = delete;
  TweakInput& operator=(const TweakInput&) = delete;

  // Refreshes the source, moves the pointer (clamped to 0..999 by 0..799) and
  // works out which of the 32 button bits went down or up since the last poll.
  void Poll();

  uint32_t Buttons() const { return buttons_; }
  int X() const { return x_; }
  int Y() const { return y_; }
  uint32_t Pressed() const { return pressed_; }
  uint32_t Released() const { return released_; }
  // The buttons changed or the pointer was moved in the last poll.
  bool Changed() const { return changed_; }
  // The source reported a pointer step in the last poll.
  bool Moved() const { return moved_; }

 protected:
  virtual void Refresh() = 0;
  virtual uint32_t ButtonWord() = 0;
  virtual int DeltaX() = 0;
  virtual int DeltaY() = 0;

 private:
  uint32_t buttons_ = 0;
  int x_;
  int y_;
  uint32_t pressed_ = 0;
  uint32_t released_ = 0;
  bool changed_ = false;
  bool moved_ = false;
};
