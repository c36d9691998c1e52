// The image buttons: which picture each state shows, drawn alone and read back; the looks'
// arrays, the shaded veil, the caption button's text and cross-fade, the colour button's
// width, and the hand cursor of every clickable control.
#include "toolkit/controls/SImageButton.h"

#include "ControlsTestSupport.h"
#include "platform/win/Input.h"
#include "toolkit/controls/SScrollBar.h"
#include "toolkit/controls/STextButton.h"

namespace {

using namespace controls_test;

constexpr unsigned kRed = 0x0000ff, kGreen = 0x00ff00, kBlue = 0xff0000, kGrey = 0x808080;

class SImageButtonTest : public ControlsBench {
 protected:
  void SetUp() override {
    ControlsBench::SetUp();
    pictures[kStateNormal] = SolidPicture(kRed);
    pictures[kStateOver] = SolidPicture(kGreen);
    pictures[kStatePressed] = SolidPicture(kBlue);
    pictures[kStateDisabled] = SolidPicture(kGrey);
  }
  std::unique_ptr<SImageButton> Make() {
    auto button = std::make_unique<SImageButton>();
    const SMargin margin(10, 10, -1, -1);
    EXPECT_EQ(1, button->Create(L"Image", &root, &margin, SSize(30, 30), 0));
    return button;
  }
  std::unique_ptr<SImage> pictures[4];
};

TEST_F(SImageButtonTest, EachStateShowsItsPictureOrTheOneItFallsBackTo) {
  enum Action { kIdle, kHover, kPress, kDisable };
  struct Case {
    const char* what;
    int hoverRedraw;
    Action action;
    std::vector<int> missing;
    uint32_t centre;  // 0: nothing drawn
  } cases[] = {
      {"idle", 1, kIdle, {}, Opaque(kRed)},
      {"hovered", 1, kHover, {}, Opaque(kGreen)},
      {"hovered without over", 1, kHover, {kStateOver}, Opaque(kBlue)},
      {"hovered without over or pressed", 1, kHover, {kStateOver, kStatePressed}, 0},
      {"hovered, no hover redraw", 0, kHover, {}, Opaque(kRed)},
      {"pressed", 1, kPress, {}, Opaque(kBlue)},
      {"pressed without pressed", 1, kPress, {kStatePressed}, Opaque(kGreen)},
      {"pressed without pressed, no hover redraw", 0, kPress, {kStatePressed}, Opaque(kRed)},
      {"disabled", 1, kDisable, {}, Opaque(kGrey)},
      {"disabled without disabled", 1, kDisable, {kStateDisabled}, Opaque(kRed)},
  };
  for (const Case& c : cases) {
    auto button = Make();
    button->hoverRedraw = c.hoverRedraw;
    SImage* given[4] = {pictures[0].get(), pictures[1].get(), pictures[2].get(), pictures[3].get()};
    for (int state : c.missing) given[state] = nullptr;
    button->SetImages(given[0], given[1], given[2], given[3]);
    if (c.action == kHover) Move(button.get(), 15, 15);
    if (c.action == kPress) Press(button.get(), 15, 15);
    if (c.action == kDisable) button->SetEnable(0);
    Snapshot shot(button.get());
    EXPECT_EQ(c.centre, shot.At(15, 15)) << c.what;
    EXPECT_EQ(0u, shot.At(2, 2)) << c.what << ": a centred 10 x 10 picture leaves the corner";
    if (c.action == kPress) Release(button.get(), 15, 15);
    Move(&root, 300, 200);
  }
}

TEST_F(SImageButtonTest, LooksHaveArraysOfTheirOwn) {
  auto button = Make();
  button->SetStateCount(2);
  for (const auto& array : button->images) EXPECT_EQ((std::vector<SImage*>{nullptr, nullptr}), array);
  button->SetImages(pictures[0].get(), pictures[1].get(), pictures[2].get(), pictures[3].get());
  EXPECT_EQ(pictures[0].get(), button->images[kStateNormal][0]);
  EXPECT_EQ(nullptr, button->images[kStateNormal][1]);
  struct Case {
    int look;
    uint32_t centre;
  } cases[] = {{1, 0}, {0, Opaque(kRed)}, {2, Opaque(kRed)}};  // look 2 is beyond the count: kept at 0
  for (const Case& c : cases) {
    button->SetStateIndex(c.look);
    EXPECT_EQ(c.centre, Snapshot(button.get()).At(15, 15)) << "look " << c.look;
  }
  // A click moves on to the next look, which has no picture yet.
  Click(button.get(), 15, 15);
  EXPECT_EQ(1, button->GetStateIndex());
  button->images[kStateNormal][1] = pictures[kStateOver].get();
  Move(&root, 300, 200);
  EXPECT_EQ(Opaque(kGreen), Snapshot(button.get()).At(15, 15));
}

TEST_F(SImageButtonTest, AShadedButtonLaysADarkVeilOverEverything) {
  auto button = Make();
  button->SetImages(pictures[0].get(), nullptr, nullptr, nullptr);
  for (int shaded : {0, 1}) {
    button->shaded = shaded;
    Snapshot shot(button.get());
    const uint32_t centre = shot.At(15, 15), corner = shot.At(1, 1);
    if (!shaded) {
      EXPECT_EQ(Opaque(kRed), centre);
      EXPECT_EQ(0u, corner);
      continue;
    }
    // 0xd1 of transparency: black at 46 of 255 over the picture, and alone in the corner.
    EXPECT_EQ(0xFFu, centre >> 24);
    EXPECT_NEAR(int((centre >> 16) & 0xFF), 255 * (255 - 46) / 255, 2);
    EXPECT_NEAR(int(corner >> 24), 46, 2);
    EXPECT_EQ(0u, corner & 0xFFFFFF);
  }
}

TEST_F(SImageButtonTest, TheCaptionButtonKeepsItsCaptionForAnEmptyOneButTakesColoursAndFont) {
  SImageTextButton button;
  const SMargin margin(10, 10, -1, -1);
  ASSERT_EQ(1, button.Create(L"Text", &root, &margin, SSize(120, 30), 0));
  EXPECT_EQ(1, button.hoverRedraw);
  auto other = SFont::Create(L"Segoe UI", -20, 700, 0);
  button.SetText(L"First", font.get(), 0x25, 1, 2, 3, 4);
  const int preferred = button.GetPreferredWidth();
  EXPECT_EQ(int(MeasureCaption(L"First", font.get()).width), preferred);  // text left 0, no picture
  button.SetText(L"", other.get(), 0x24, 5, 6, 7, 8);
  EXPECT_EQ(L"First", button.GetCaption());
  EXPECT_EQ(other.get(), button.font);
  EXPECT_EQ((std::vector<unsigned>{5, 6, 7, 8}),
            (std::vector<unsigned>(button.textColours, button.textColours + 4)));
  EXPECT_EQ(preferred, button.GetPreferredWidth());
}

TEST_F(SImageButtonTest, TheCaptionButtonCrossFadesBetweenLooksUnlessItHasNoStateFill) {
  for (int noStateFill : {0, 1}) {
    SImageTextButton button;
    button.noStateFill = noStateFill;
    button.fillColours[kStateNormal] = kRed;
    button.fillColours[kStateOver] = kGreen;
    const SMargin margin(10, 10, -1, -1);
    ASSERT_EQ(1, button.Create(L"Fade", &root, &margin, SSize(60, 30), 0));
    Move(&button, 5, 5);
    const AnimationInfo* fade = button.FindTransitionAnimation();
    if (noStateFill) {
      EXPECT_EQ(nullptr, fade);
      continue;
    }
    ASSERT_NE(nullptr, fade);
    EXPECT_EQ(SImageTextButton::kFadeAnimation, fade->id);
    // Clicks are not held up by the fade.
    Recorder recorder(&clock, kStart);
    button.delegate = &recorder;
    Click(&button, 5, 5);
    EXPECT_EQ(1, recorder.Count("clicked"));
    Animate(290);
    EXPECT_NE(nullptr, button.FindTransitionAnimation()) << "the fade runs 300 ms";
    Animate(60);
    EXPECT_EQ(nullptr, button.FindTransitionAnimation());
    EXPECT_EQ(Opaque(kGreen), Snapshot(&button).At(30, 15));
    Move(&root, 300, 200);
  }
}

TEST_F(SImageButtonTest, TheColourButtonWidensToItsCaptionWhenCreated) {
  struct Case {
    double width;
    const wchar_t* caption;
  } cases[] = {{4, L"A rather long caption"}, {300, L"Short"}};
  for (const Case& c : cases) {
    STextColorButton button;
    button.caption = c.caption;
    const SMargin margin(10, 10, -1, -1);
    ASSERT_EQ(1, button.Create(L"Colour", &root, &margin, SSize(c.width, 24), 1, 0));
    const double caption = MeasureCaption(c.caption, font.get()).width;
    EXPECT_EQ(std::max(c.width, double(int(caption))), button.GetStoredSize().width) << c.width;
    EXPECT_EQ(24, button.GetStoredSize().height);
    EXPECT_EQ(1, button.hoverRedraw);
  }
}

TEST_F(SImageButtonTest, ClickableControlsShowTheHandCursor) {
  SImageButton image;
  SImageTextButton text;
  STextColorButton colour;
  SCheckButtonEx check;
  SSeeThroughScrollBar thin(0, 0, 14, 0);
  SButton plain;
  STextButton skinned;
  SScrollBar classic;
  struct Case {
    const char* what;
    SWindowBase* node;
    int hand;
  } cases[] = {{"SImageButton", &image, 1},        {"SImageTextButton", &text, 1},
               {"STextColorButton", &colour, 1},   {"SCheckButtonEx", &check, 1},
               {"SSeeThroughScrollBar", &thin, 1}, {"SButton", &plain, 0},
               {"STextButton", &skinned, 0},       {"SScrollBar", &classic, 0}};
  const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  ASSERT_NE(nullptr, hand);
  for (const Case& c : cases) {
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(c.hand, c.node->GetCursor()) << c.what;
    EXPECT_EQ(c.hand ? hand : LoadCursorW(nullptr, IDC_ARROW), win::GetCursor()) << c.what;
  }
}

}  // namespace
