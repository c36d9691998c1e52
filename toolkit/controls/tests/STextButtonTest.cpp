// The skinned text button and the check box: growing to the caption, the block of icon and
// caption centred on the skin, the skin's three-, nine- and one-part drawing (mirrored whole
// in a right-to-left layout), and the check box's box pictures and veil.
#include "toolkit/controls/STextButton.h"

#include <algorithm>

#include "ControlsTestSupport.h"

namespace {

using namespace controls_test;

constexpr unsigned kRed = 0x0000ff, kGreen = 0x00ff00, kBlue = 0xff0000;

class STextButtonTest : public ControlsBench {
 protected:
  int CaptionPlus16(const wchar_t* caption) { return int(MeasureCaption(caption, font.get()).width) + 16; }
};

TEST_F(STextButtonTest, AButtonGrowsToItsCaptionAndNeverShrinks) {
  STextButton button;
  button.SetText(L"Caption much wider than six", font.get(), 0, 0, 0, 0);
  const SMargin margin(10, 10, -1, -1);
  ASSERT_EQ(1, button.Create(L"Text", &root, &margin, SSize(6, 26), 1, 0));
  const int first = CaptionPlus16(L"Caption much wider than six");
  struct Step {
    const wchar_t* caption;  // null: only the creation
    int width;
  } steps[] = {
      {nullptr, first},
      {L"An even longer caption than the first one was",
       CaptionPlus16(L"An even longer caption than the first one was")},
      {L"Short", CaptionPlus16(L"An even longer caption than the first one was")},
      {L"", CaptionPlus16(L"An even longer caption than the first one was")},
  };
  for (const Step& s : steps) {
    if (s.caption) button.SetText(s.caption, font.get(), 1, 2, 3, 4);
    EXPECT_EQ(s.width, button.GetStoredSize().width) << (s.caption ? "after a caption" : "when created");
    EXPECT_EQ(26, button.GetStoredSize().height);
  }
  EXPECT_EQ(L"Short", button.GetCaption());
  // Its skin is loaded from the program folder: every part of every state.
  for (int state = 0; state < 4; ++state)
    for (int part : {SButtonImageSet::kLeftCap, SButtonImageSet::kMiddle, SButtonImageSet::kRightCap})
      EXPECT_NE(nullptr, button.GetImageSet(state)->parts[part]) << state << "/" << part;
  button.Destroy();
  EXPECT_EQ(nullptr, button.GetImageSet(0));
}

// Columns of the shot that hold the colour (its blue clearly above red and green for text).
std::pair<int, int> Columns(const Snapshot& shot, const std::function<bool(uint32_t)>& is) {
  int first = -1, last = -1;
  for (int x = 0; x < shot.Width(); ++x)
    for (int y = 0; y < shot.Height(); ++y)
      if (is(shot.At(x, y))) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

TEST_F(STextButtonTest, TheCaptionAndTheIconAreCentredAsOneBlock) {
  auto icon = SolidPicture(kRed, 12, 12);
  for (bool withIcon : {false, true}) {
    STextButton button;
    if (withIcon) button.icon = icon.get();
    button.SetText(L"Centred", font.get(), kBlue, kBlue, kBlue, kBlue);
    const SMargin margin(10, 10, -1, -1);
    ASSERT_EQ(1, button.Create(L"Text", &root, &margin, SSize(240, 30), 1, 0));
    Snapshot shot(&button);
    auto text = [](uint32_t p) {
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      return b > r + 60 && b > g + 60;
    };
    auto red = [](uint32_t p) { return p == Opaque(kRed); };
    const auto caption = Columns(shot, text);
    ASSERT_GE(caption.first, 0) << withIcon;
    int left = caption.first;
    if (withIcon) {
      const auto picture = Columns(shot, red);
      ASSERT_GE(picture.first, 0);
      EXPECT_EQ(12, picture.second - picture.first + 1);
      EXPECT_GE(caption.first - picture.second, 8) << "the caption follows the icon";
      left = picture.first;
    }
    const int right = shot.Width() - 1 - caption.second;
    EXPECT_NEAR(left, right, 3) << (withIcon ? "icon and caption" : "caption alone");
  }
}

TEST_F(STextButtonTest, TheSkinIsDrawnInOneThreeOrNineParts) {
  auto part = [](unsigned colour, int w, int h) { return SolidPicture(colour, w, h); };
  struct Case {
    const char* what;
    int rightToLeft;
    std::vector<int> parts;        // which entries the set holds
    uint32_t left, middle, right;  // pixels at x 1, 50 and 98 of a 100 x 20 draw, y 10
  } cases[] = {
      {"three parts", 0, {0, 1, 2}, Opaque(kRed), Opaque(kGreen), Opaque(kBlue)},
      {"three parts, right to left", 1, {0, 1, 2}, Opaque(kBlue), Opaque(kGreen), Opaque(kRed)},
      {"one picture at its own size", 0, {0}, Opaque(kRed), 0, 0},
      {"nine parts leave the centre", 0, {0, 1, 2, 3, 4, 5, 6, 7}, Opaque(kRed), 0, Opaque(kBlue)},
  };
  for (const Case& c : cases) {
    SButtonImageSet set;
    for (int i : c.parts) {
      // Caps and corners 10 wide in red (left) and blue (right); middles and edges green.
      const bool leftSide = i == 0 || i == 3 || i == 5, rightSide = i == 2 || i == 4 || i == 7;
      const unsigned colour = leftSide ? kRed : rightSide ? kBlue : kGreen;
      set.parts[i] = c.parts.size() == 3 ? part(colour, i == 1 ? 1 : 10, 20)
                                         : part(colour, 10, i == 0 && c.parts.size() == 1 ? 20 : 5);
    }
    SDC dc(nullptr, 0);
    const SRect area(0, 0, 100, 20);
    dc.Resize(&area, SRenderingCore::kAlpha);
    dc.SetRightToLeft(c.rightToLeft);
    set.Draw(&dc, SPoint(0, 0), SSize(100, 20));
    cairo_surface_t* s = dc.GetCore()->GetSurface();
    cairo_surface_flush(s);
    auto at = [&](int x, int y) {
      return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                               y * cairo_image_surface_get_stride(s))[x];
    };
    EXPECT_EQ(c.left, at(1, 10)) << c.what;
    EXPECT_EQ(c.middle, at(50, 10)) << c.what;
    EXPECT_EQ(c.right, at(98, 10)) << c.what;
  }
}

class SCheckButtonTest : public ControlsBench {
 protected:
  void SetUp() override {
    ControlsBench::SetUp();
    for (int i = 0; i < 8; ++i) boxes.push_back(SolidPicture(0x101010u * unsigned(i + 1), 16, 16));
    box.SetImages(boxes[0].get(), boxes[1].get(), boxes[2].get(), boxes[3].get(), boxes[4].get(),
                  boxes[5].get(), boxes[6].get(), boxes[7].get());
    box.boxWidth = box.boxHeight = 16;
    box.width = 120;
    box.height = 20;
    box.delegate = &recorder;
    box.SetText(L"Check me", font.get(), 0, 0x808080);
    const SMargin margin(10, 10, -1, -1);
    ASSERT_EQ(1, box.Create(L"CheckBox", &root, &margin, SSize(500, 500), 1, 0));
  }
  std::vector<std::unique_ptr<SImage>> boxes;
  SCheckButtonEx box;
  Recorder recorder{&clock, kStart};
};

TEST_F(SCheckButtonTest, ItTakesItsOwnSizeAndTogglesOnEachClick) {
  EXPECT_EQ(120, box.GetStoredSize().width);
  EXPECT_EQ(20, box.GetStoredSize().height);
  EXPECT_EQ(kToggleButton, box.kind);
  EXPECT_EQ(0x114, box.GetTextFormat());
  for (int i = 1; i <= 2; ++i) {
    Click(&box, 8, 8);
    EXPECT_EQ(i % 2, box.IsChecked());
    EXPECT_EQ(i, recorder.Count("clicked"));
  }
}

TEST_F(SCheckButtonTest, TheBoxPictureFollowsTheState) {
  enum Mouse { kAway, kOver, kDown };
  struct Case {
    int checked, shaded;
    Mouse mouse;
    int picture;
  } cases[] = {
      {1, 0, kAway, 0}, {1, 0, kOver, 1}, {1, 0, kDown, 2}, {1, 1, kAway, 3},
      {1, 1, kOver, 3}, {1, 1, kDown, 3}, {0, 0, kAway, 4}, {0, 0, kOver, 5},
      {0, 0, kDown, 6}, {0, 1, kAway, 7}, {0, 1, kOver, 7}, {0, 1, kDown, 7},
  };
  for (const Case& c : cases) {
    box.SetCheck(c.checked, 0);
    box.shaded = c.shaded;
    if (c.mouse != kAway) Move(&box, 8, 8);
    if (c.mouse == kDown) frame->agent.OnLButtonDown(MK_LBUTTON, Client(&box, 8, 8).x, Client(&box, 8, 8).y);
    EXPECT_EQ(c.picture, box.BoxPicture()) << c.checked << c.shaded << c.mouse;
    // Drawn at (0, 2), box size: the pixel inside is that picture's colour.
    const unsigned grey = 0x101010u * unsigned(c.picture + 1);
    EXPECT_EQ(Opaque(grey), Snapshot(&box).At(8, 10)) << c.checked << c.shaded << c.mouse;
    if (c.mouse == kDown) box.OnLButtonUp(SEvent(SPoint(300, 300)));  // released away: no toggle
    Move(&root, 300, 250);
  }
}

TEST_F(SCheckButtonTest, DisablingLaysALightWhiteVeilThatEnablingTakesAway) {
  const uint32_t plain = Opaque(0x101010u * 5);  // unchecked, normal
  struct Step {
    int enable;
    double opacity;
    uint32_t box;    // a pixel of the box picture
    uint32_t empty;  // a pixel where nothing else is drawn
  } steps[] = {
      {0, 0.65, 0, 0x5a5a5a5a},  // white at 90 of 255: transparency 165
      {1, 1.0, plain, 0},
  };
  for (const Step& s : steps) {
    box.SetEnable(s.enable);
    EXPECT_EQ(s.opacity, box.GetOpacity());
    Snapshot shot(&box);
    if (s.box) {
      EXPECT_EQ(s.box, shot.At(8, 10));
    } else {
      // White at 90 of 255 over the picture's 0x50 grey.
      const uint32_t p = shot.At(8, 10);
      EXPECT_NEAR(int(p & 0xFF), 0x50 + (255 - 0x50) * 90 / 255, 2);
    }
    EXPECT_EQ(s.empty, shot.At(20, 1));  // between the box and the caption
  }
}

}  // namespace
