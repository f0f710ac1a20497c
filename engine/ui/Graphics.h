#pragma once
// Things drawn on a canvas: images, raw textures and text.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/ui/RectTransform.h"

namespace bt {

class Texture2D;
class Font;
struct UIDrawList;

class Graphic : public Component {
  BT_COMPONENT(Graphic)
 public:
  Color color = Color::white();
  bool raycastTarget = true;

  RectTransform* rectTransform() const;
  // Colour multiplied in by widget looks (hover, pressed, disabled), faded over time.
  void CrossFadeColor(const Color& target, float duration, bool instant);
  Color tint() const { return tint_; }
  // Opacity multiplied in by toggles (the check mark).
  void CrossFadeAlpha(float alpha, float duration, bool instant);
  float crossAlpha() const { return crossAlpha_; }
  // Final colour with tint, cross-fade alpha and canvas-group opacity.
  Color finalColor() const;
  // Advances colour fades (unscaled time: menus work while paused).
  void TickFades(float unscaledDt);

  // Adds this graphic's triangles to the list (screen pixels).
  virtual void Populate(UIDrawList& out) {}
  void OnEnable() override;
  void OnDisable() override;
  // Hidden by its own mask (showMaskGraphic off): still takes raycasts.
  bool maskHidden() const { return maskHidden_; }

 protected:
  friend struct UILayout;
  bool maskHidden_ = false;
  mutable RectTransform* rt_ = nullptr;
  Color tint_ = Color::white();
  Color tintFrom_ = Color::white(), tintTo_ = Color::white();
  float tintTime_ = 0, tintDuration_ = 0;
  float crossAlpha_ = 1, alphaFrom_ = 1, alphaTo_ = 1, alphaTime_ = 0, alphaDuration_ = 0;
};

// A texture of a UI graphic. A name in scene data that loads nothing is
// reported by the loader and shows the placeholder texture, so the gap is
// seen on screen instead of a plain box.
struct UITexture : std::shared_ptr<Texture2D> {
  using std::shared_ptr<Texture2D>::shared_ptr;
  UITexture() = default;
  UITexture(std::shared_ptr<Texture2D> p) : std::shared_ptr<Texture2D>(std::move(p)) {}
};

class Image : public Graphic {
  BT_COMPONENT(Image)
 public:
  enum class ImageType { Simple = 0, Filled = 3 };
  enum class FillMethod { Horizontal = 0, Vertical = 1, Radial360 = 4 };
  // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top.
  // Radial360: 0 bottom, 1 right, 2 top, 3 left.
  UITexture sprite;
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  int fillOrigin = 0;
  float fillAmount = 1;
  bool fillClockwise = true;
  bool preserveAspect = false;
  // Rounded panels with a border and a soft drop shadow (canvas units).
  float cornerRadius = 0;
  float borderWidth = 0;
  Color borderColor = Color::black();
  Vector2 shadowOffset{0, 0};
  Color shadowColor = Color::clear();

  void Populate(UIDrawList& out) override;
};

class RawImage : public Graphic {
  BT_COMPONENT(RawImage)
 public:
  UITexture texture;
  Vector4 uvRect{0, 0, 1, 1};  // x, y, width, height
  void Populate(UIDrawList& out) override;
};


class Text : public Graphic {
  BT_COMPONENT(Text)
 public:
  enum class HorizontalWrap { Wrap = 0, Overflow = 1 };
  enum class VerticalWrap { Truncate = 0, Overflow = 1 };

  std::string text;
  std::shared_ptr<Font> font;  // null: the default font (Latin and Han)
  int fontSize = 24;
  TextAnchor alignment = TextAnchor::UpperLeft;
  float lineSpacing = 1;
  HorizontalWrap horizontalOverflow = HorizontalWrap::Wrap;
  VerticalWrap verticalOverflow = VerticalWrap::Truncate;
  bool resizeTextForBestFit = false;
  int resizeTextMinSize = 10;
  int resizeTextMaxSize = 40;

  Text() { color = Color::FromHex(0x3B2A1E); }
  // Lays the text out (if anything changed) and returns the glyphs.
  const std::vector<TextGlyphQuad>& glyphs();
  // Size in canvas units the text would take with no wrapping limit.
  float preferredWidth();
  float preferredHeight();
  // The size used by the last layout (best fit may shrink it).
  int usedFontSize() const { return usedSize_; }
  int lineCount() const { return lines_; }
  void Populate(UIDrawList& out) override;

 private:
  void Relayout();
  std::vector<TextGlyphQuad> glyphs_;
  // Everything the last layout depended on.
  struct Key {
    std::string text;
    const Font* font = nullptr;
    int fontSize = 0, align = 0, hw = 0, vw = 0, minS = 0, maxS = 0;
    float ppu = 0, x = 0, y = 0, w = -1, h = -1, spacing = 0;  // x, y: the corner (moves with the pivot)
    bool best = false;
    uint32_t generation = 0;
    bool operator==(const Key&) const = default;
  };
  Key key_;
  int usedSize_ = 0;
  int lines_ = 0;
  float prefW_ = 0, prefH_ = 0;
};

// Draws the text of a Text on this object four more times, offset: a dark
// outline that keeps white text readable over the world.
class Outline : public Component {
  BT_COMPONENT(Outline)
 public:
  Color effectColor{0, 0, 0, 0.5f};
  Vector2 effectDistance{1, -1};
};

// Clips everything below this object to its rectangle (draws and hits).
class Mask : public Component {
  BT_COMPONENT(Mask)
 public:
  bool showMaskGraphic = true;
};

}  // namespace bt
