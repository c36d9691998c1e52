// The passive views: the progress bar's value bar and busy modes, the loading bar, the loading
// view's frames from the program's resources and its restarts, and the static picture's show
// transitions, on the fake clock.
#include "ControlsTestSupport.h"
#include "toolkit/controls/SLoadingAnimationView.h"
#include "toolkit/controls/SProgressBar.h"
#include "toolkit/controls/SStaticImage.h"

namespace {

using namespace controls_test;

class SProgressTest : public ControlsBench {};

constexpr unsigned kTrack = 0x00ff00, kBar = 0xff0000;

TEST_F(SProgressTest, TheBarFollowsTheValueInsideTheTrack) {
  struct Case {
    const char* what;
    int value, maximum, inset, mode;
    int barFrom, barTo;  // columns of the bar on row 10; barTo < barFrom: no bar
  } cases[] = {
      {"nothing done", 0, 100, 0, 0, 0, -1}, {"all done", 100, 100, 2, 0, 2, 97},
      {"half done", 50, 100, 0, 0, 0, 49},   {"more than all", 250, 100, 2, 0, 2, 97},
      {"no maximum", 5, 0, 0, 0, 0, -1},     {"busy", 0, 100, 2, 2, 2, 97},
  };
  for (const Case& c : cases) {
    SProgressBar bar;
    bar.value = c.value;
    bar.maximum = c.maximum;
    bar.inset = c.inset;
    bar.mode = c.mode;
    bar.cornerRadius = 0;
    bar.trackColours[0] = bar.trackColours[1] = kTrack;
    bar.flatTrackColour = kTrack;
    bar.barColours[0] = bar.barColours[1] = kBar;
    bar.busyColour = kBar;
    const SMargin margin(10, 10, -1, -1);
    ASSERT_EQ(1, bar.Create(&root, &margin, SSize(100, 20), 1));
    EXPECT_EQ(L"SProgressBar", bar.GetName());
    Snapshot shot(&bar);
    for (int x = 0; x < 100; ++x) {
      const bool inBar = x >= c.barFrom && x <= c.barTo;
      EXPECT_EQ(inBar ? Opaque(kBar) : Opaque(kTrack), shot.At(x, 10)) << c.what << " at " << x;
    }
  }
}

TEST_F(SProgressTest, TheLoadingBarIsBusyAndAnimatesWhileItLives) {
  auto bar = std::make_unique<SLoadingProgressBar>();
  const SMargin margin(10, 10, -1, -1);
  ASSERT_EQ(1, bar->Create(&root, &margin, SSize(100, 6), 1));
  EXPECT_EQ(2, bar->mode);
  ASSERT_EQ(1u, bar->GetAnimations().size());
  EXPECT_EQ(400u, bar->GetAnimations()[0]->duration);
  EXPECT_EQ(-1, bar->GetAnimations()[0]->repeat);
  Animate(1000);
  EXPECT_EQ(1u, bar->GetAnimations().size()) << "endless";
  SAnimatable* node = bar.get();
  bar.reset();
  const auto& animated = SAnimationEngine::GetAnimatedNodes();
  EXPECT_EQ(animated.end(), std::find(animated.begin(), animated.end(), node));
}

TEST_F(SProgressTest, TheLoadingViewRunsItsFramesWhileVisible) {
  struct Case {
    int kind, frames;
  } cases[] = {{0, 0}, {1, 60}, {2, 210}};
  for (const Case& c : cases) {
    SLoadingAnimationView view;
    view.animationKind = c.kind;
    const SMargin margin(10, 10, -1, -1);
    ASSERT_EQ(1, view.Create(L"Loading", &root, &margin, SSize(48, 48), 1, 0));
    ASSERT_EQ(c.frames, view.GetFrameCount()) << c.kind;
    for (int i = 0; i < c.frames; ++i) ASSERT_TRUE(view.HasFrame(i)) << c.kind << ": frame " << i;
    if (c.kind == 0) {
      EXPECT_TRUE(view.GetAnimations().empty());
      Snapshot shot(&view);
      for (int y = 0; y < 48; y += 4)
        for (int x = 0; x < 48; x += 4) EXPECT_EQ(0u, shot.At(x, y)) << "kind 0 shows nothing";
      continue;
    }
    // Every frame once in 2 s, and the index never leaves the array, even at the very end.
    Animate(1000);
    EXPECT_NEAR(view.GetCurrentIndex(), c.frames / 2, c.frames / 20 + 2) << c.kind;
    view.OnAnimation(SLoadingAnimationView::kAnimation, 1.0);
    EXPECT_EQ(c.frames - 1, view.GetCurrentIndex()) << c.kind;
    view.OnAnimation(SLoadingAnimationView::kAnimation, 7.5);
    EXPECT_EQ(c.frames - 1, view.GetCurrentIndex()) << c.kind;
    // Hidden it stops; shown again it starts over at frame 0.
    view.SetVisible(0);
    EXPECT_TRUE(view.GetAnimations().empty()) << c.kind;
    view.SetVisible(1);
    EXPECT_EQ(0, view.GetCurrentIndex()) << c.kind;
    ASSERT_EQ(1u, view.GetAnimations().size());
    EXPECT_EQ(SLoadingAnimationView::kAnimation, view.GetAnimations()[0]->id);
    EXPECT_EQ(2000u, view.GetAnimations()[0]->duration);
    view.Destroy();
    EXPECT_FALSE(view.HasFrame(0)) << "frames are freed at close";
  }
}

TEST_F(SProgressTest, AStaticPictureEndsHiddenAfterAnOutTransition) {
  auto picture = SolidPicture(0x0000ff, 8, 8);
  struct Case {
    int transition;
    int visibleAtEnd;
  } cases[] = {{kShowPlain, 1}, {kDissolveIn, 1}, {kDissolveOut, 0}, {kZoomIn, 1}, {kZoomOut, 0}};
  for (const Case& c : cases) {
    SStaticImage image;
    image.picture = picture.get();
    image.showTransition = c.transition;
    image.transitionDuration = 200;
    const SMargin margin(10, 10, -1, -1);
    ASSERT_EQ(1, image.Create(L"Picture", &root, &margin, SSize(40, 40), 0, 0));
    image.SetVisible(1);
    EXPECT_EQ(c.transition != kShowPlain, image.FindTransitionAnimation() != nullptr) << c.transition;
    Animate(300);
    EXPECT_EQ(nullptr, image.FindTransitionAnimation()) << c.transition;
    EXPECT_EQ(c.visibleAtEnd, image.GetVisibleFlag()) << c.transition;
    image.showTransition = kShowPlain;
    image.SetVisible(1);
    EXPECT_EQ(Opaque(0x0000ff), Snapshot(&image).At(30, 30)) << "stretched over the window";
  }
}

}  // namespace
