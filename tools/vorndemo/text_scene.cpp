/*
 * Draws a fixed table of text lines through the graphics library's font host and hands the same
 * table to callers, so that a reference can be drawn from identical input. Create starts the
 * library, installs the host callbacks and then registers the built-in font with them. Draw sets
 * colour, scale and texel bias anew for each line, because the lines share one font object.
 */
#include "tools/vorndemo/text_scene.h"

#include "platform/font.h"
#include "tools/vorndemo/library_scene.h"
#include "vorn/gfx/font.h"

namespace vorndemo {

namespace {

constexpr TextLine kLines[] = {
    {8, 8, 1, 0xFFFFFFFFu, "KIVO 2005: text on the device"},
    {8, 22, 2, 0xFFFFE040u, "Scale 2, yellow"},
    {8, 44, 1, 0x80FF4040u, "Half-transparent red over blue"},
    {8, 58, 1, 0xFF40FF60u, "0123456789 !\"#$%&'()*+,-./:;<=>?@"},
    {8, 72, 1, 0xFF60E0FFu, "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`\nabcdefghijklmnopqrstuvwxyz{|}~"},
    {8, 98, 3, 0xFFFF8020u, "Big 3x"},
    {200, 98, 1, 0xFFFFFFFFu, "two\nlines"},
    {8, 130, 1, 0xC0FFFFFFu, "The quick brown fox jumps over\nthe lazy dog."},
};

class TextScene : public LibraryScene {
 public:
  // The font is unregistered while the host callbacks are still installed; font_ is null when
  // Create stopped early.
  ~TextScene() override {
    if (font_) FONT_hostunregister(font_);
    FONT_sethostcallbacks(nullptr);
  }

  bool Create(gpu::Device* device) override {
    float w, h;
    if (!StartLibrary(device, &w, &h)) return false;
    port_->SetOrthographic(0, 1);
    port_->SetClearColour(kTextBackground);
    FONT_sethostcallbacks(VORN::Font::HostCallbacks());
    font_ = FONT_hostregister(FONT_builtin());
    // Registration alone is not enough: a font without a texture from the host also makes Create
    // fail.
    return font_ != nullptr && VORN::Font::TextureOf(font_) != nullptr;
  }

  bool Draw(gpu::Device*, uint32_t) override {
    target_->BeginFrame();
    port_->Begin();
    port_->Clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER);
    for (const TextLine& line : kLines) {
      font_->SetColour(line.colour);
      font_->SetScale(line.scale, line.scale);
      font_->SetTexel(0.5f / line.scale, 0.5f / line.scale);
      FONT_print(font_, line.x, line.y, line.text);
    }
    port_->End();
    return true;
  }

 private:
  NuvelFont::Font* font_ = nullptr;
};

}  // namespace

const TextLine* TextLines(int* count) {
  *count = static_cast<int>(sizeof(kLines) / sizeof(kLines[0]));
  return kLines;
}

Scene* MakeTextScene() { return new TextScene; }

}  // namespace vorndemo
