// The video renderer on windows of the headless window layer: what the software back end puts
// on the screen and what capture gives, both against ffmpeg's own conversion; the choice of
// the renderer and its fall-back; the statistics over the picture on a fake clock; blank and
// minimised windows.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/screen/render/CVideoRendering.h"
#include "app/screen/render/I420Convert.h"
#include "app/screen/tests/RenderTestSupport.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"

using namespace MorvaneKeldaMain;
using render_test::BlockPicture;

namespace {

class FakeHost : public IVideoRenderHost {
 public:
  explicit FakeHost(HWND window) : window(window) {}
  HWND RenderWindow() override { return window; }
  bool SoftwareRenderingRequested() override { return software.load(); }
  bool BlankRequested() override { return blank.load(); }
  bool Minimized() override { return minimized.load(); }
  void FrameRendered(CMediaEngine*) override { ++frames; }
  void RendererFailed(int reason) override { failures.push_back(reason); }

  HWND window;
  std::atomic<bool> software{false}, blank{false}, minimized{false};
  std::atomic<int> frames{0};
  std::vector<int> failures;
};

// A back end that only counts what it is asked to draw.
class CountingRenderer : public IVideoRenderer {
 public:
  CountingRenderer(bool initializes, std::shared_ptr<int> draws)
      : _initializes(initializes), _draws(std::move(draws)) {}
  bool Initialize(HWND) override { return _initializes; }
  bool Draw(const VideoFrame&, const std::vector<std::wstring>&) override {
    ++*_draws;
    return true;
  }

 private:
  bool _initializes;
  std::shared_ptr<int> _draws;
};

class VideoRenderingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KELDA_HEADLESS", "1", 1);
    win::test::SetMonitors("0,0,1280,800", 0);
  }
  void TearDown() override {
    for (HWND h : _windows) win::DestroyWindow(h);
  }
  HWND Window(int width, int height) {
    HWND h = _log.Create(L"player", win::WS_POPUP | win::WS_VISIBLE, RECT{0, 0, width, height});
    _windows.push_back(h);
    return h;
  }
  static VideoRenderingOptions Options(int renderMode = 0, int printFps = 0) {
    VideoRenderingOptions o;
    o.renderMode = renderMode;
    o.printFps = printFps;
    return o;
  }

  win::test::MessageLog _log;
  std::vector<HWND> _windows;
};

// The largest difference of a channel between two BGRA or BGR pixels.
int Difference(const uint8_t* a, const uint8_t* b) {
  int d = 0;
  for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a[c]) - int(b[c])));
  return d;
}

TEST_F(VideoRenderingTest, SoftwareDrawingAndCaptureShowFfmpegsColours) {
  if (!kelda_test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (tools/packages.sh installs it)";
  struct Case {
    int width, height;  // the picture's
    int scale;          // the window is this many times larger
  } cases[] = {{64, 48, 1}, {96, 64, 2}, {62, 46, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " x" + std::to_string(c.scale));
    const BlockPicture picture(c.width, c.height, unsigned(c.width * 7 + c.scale));
    const std::vector<uint8_t> expected = render_test::FfmpegBgra(picture.data, c.width, c.height);
    ASSERT_EQ(expected.size(), size_t(c.width) * c.height * 4);

    HWND window = Window(c.width * c.scale, c.height * c.scale);
    FakeHost host(window);
    CVideoRendering rendering(&host, Options());
    rendering.OnVideoFrame(picture.Frame());
    EXPECT_EQ(RENDER_MODE_SOFTWARE, rendering.Mode());
    EXPECT_EQ(1u, rendering.Drawn());
    EXPECT_EQ(1, host.frames.load());
    EXPECT_TRUE(host.failures.empty());

    const win::Pixels shown = win::test::WindowPixels(window);
    ASSERT_EQ(c.width * c.scale, shown.width);
    int width = 0, height = 0;
    std::vector<uint8_t> bgr;
    ASSERT_TRUE(rendering.CaptureRenderData(width, height, bgr));
    ASSERT_EQ(c.width, width);
    ASSERT_EQ(c.height, height);
    ASSERT_EQ(size_t(Bgr24Stride(c.width)) * c.height, bgr.size());
    // The middle of every block, away from the edges where the chroma is blended.
    int worstShown = 0, worstCaptured = 0;
    for (int by = 0; by * 16 + 8 < c.height; ++by)
      for (int bx = 0; bx * 16 + 8 < c.width; ++bx) {
        const int x = bx * 16 + 6, y = by * 16 + 6;
        const uint8_t* want = &expected[(size_t(y) * c.width + x) * 4];
        const uint32_t pixel = shown.At(x * c.scale + c.scale / 2, y * c.scale + c.scale / 2);
        const uint8_t got[3] = {uint8_t(pixel), uint8_t(pixel >> 8), uint8_t(pixel >> 16)};
        EXPECT_EQ(0xFFu, pixel >> 24);
        worstShown = std::max(worstShown, Difference(got, want));
        worstCaptured =
            std::max(worstCaptured, Difference(&bgr[size_t(y) * Bgr24Stride(c.width) + size_t(x) * 3], want));
      }
    EXPECT_LE(worstShown, 3);  // ffmpeg rounds its own way
    EXPECT_LE(worstCaptured, 3);
  }
}

TEST_F(VideoRenderingTest, TheRendererFollowsTheSettingTheFlagAndFailures) {
  struct Step {
    bool softwareFlag;
    int mode;  // after the picture
  };
  struct Case {
    const char* name;
    int renderMode;
    bool openGL;       // an OpenGL back end exists
    bool openGLWorks;  // and initialises
    std::vector<Step> steps;
    int openGLDraws;
    std::vector<int> failures;
  } cases[] = {
      {"automatic with OpenGL",
       0,
       true,
       true,
       {{false, RENDER_MODE_OPENGL},
        {true, RENDER_MODE_SOFTWARE},
        {true, RENDER_MODE_SOFTWARE},
        {false, RENDER_MODE_OPENGL}},
       2,
       {}},
      {"OpenGL asked for", 1, true, true, {{true, RENDER_MODE_SOFTWARE}, {false, RENDER_MODE_OPENGL}}, 1, {}},
      {"OpenGL that fails",
       0,
       true,
       false,
       {{false, RENDER_MODE_SOFTWARE},
        {false, RENDER_MODE_SOFTWARE},
        {true, RENDER_MODE_SOFTWARE},
        {false, RENDER_MODE_SOFTWARE}},
       0,
       {RENDERER_FAILED_OPENGL}},
      {"OpenGL asked for on this platform",
       1,
       false,
       false,
       {{false, RENDER_MODE_SOFTWARE}, {false, RENDER_MODE_SOFTWARE}},
       0,
       {RENDERER_FAILED_OPENGL}},
      {"Direct3D asked for on this platform",
       2,
       false,
       false,
       {{false, RENDER_MODE_SOFTWARE}, {true, RENDER_MODE_SOFTWARE}},
       0,
       {RENDERER_FAILED_DIRECT3D}},
      {"automatic on this platform",
       0,
       false,
       false,
       {{false, RENDER_MODE_SOFTWARE}, {false, RENDER_MODE_SOFTWARE}},
       0,
       {}},
      {"software asked for",
       3,
       true,
       true,
       {{false, RENDER_MODE_SOFTWARE}, {true, RENDER_MODE_SOFTWARE}},
       0,
       {}},
      {"a number of no mode", 9, true, true, {{false, RENDER_MODE_OPENGL}}, 1, {}},
  };
  const BlockPicture picture(32, 32, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND window = Window(32, 32);
    FakeHost host(window);
    VideoRenderingOptions options = Options(c.renderMode);
    auto draws = std::make_shared<int>(0);
    if (c.openGL)
      options.backends.openGL = [&, draws] {
        return std::make_unique<CountingRenderer>(c.openGLWorks, draws);
      };
    CVideoRendering rendering(&host, options);
    uint64_t software = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      host.software = c.steps[i].softwareFlag;
      const uint64_t drawnBefore = rendering.Drawn();
      const int drawsBefore = *draws;
      rendering.OnVideoFrame(picture.Frame(i));
      EXPECT_EQ(c.steps[i].mode, rendering.Mode()) << "picture " << i;
      if (rendering.Drawn() - drawnBefore > uint64_t(*draws - drawsBefore)) ++software;
    }
    EXPECT_EQ(c.openGLDraws, *draws);
    EXPECT_EQ(c.failures, host.failures);
    // Every picture reaches the screen but the one whose renderer failed.
    EXPECT_EQ(c.steps.size() - c.failures.size(), rendering.Drawn());
    EXPECT_EQ(int(c.steps.size()), host.frames.load());
  }
}

TEST_F(VideoRenderingTest, StatisticsChangeOnceASecondOverThePicture) {
  uint64_t now = 0;
  HWND window = Window(320, 240);
  FakeHost host(window);
  VideoRenderingOptions options = Options(0, 1);
  options.tickMs = [&] { return now; };
  CVideoRendering rendering(&host, options);
  BlockPicture black(320, 240, 1);
  std::fill(black.data.begin(), black.data.begin() + 320 * 240, uint8_t(16));
  std::fill(black.data.begin() + 320 * 240, black.data.end(), uint8_t(128));

  struct Step {
    uint64_t at;
    std::wstring fps;  // the first overlay line after the picture ("" none yet)
  } steps[] = {{0, L""},
               {500, L""},
               {1000, L"FPS: 3.00"},
               {1500, L"FPS: 3.00"},
               {2000, L"FPS: 2.00"},
               {4000, L"FPS: 0.50"}};
  for (const Step& s : steps) {
    now = s.at;
    rendering.OnVideoFrame(black.Frame());
    const std::vector<std::wstring> overlay = rendering.Overlay();
    EXPECT_EQ(s.fps, overlay.empty() ? L"" : overlay[0]) << "at " << s.at;
  }
  const std::vector<std::wstring> overlay = rendering.Overlay();
  ASSERT_EQ(8u, overlay.size());
  EXPECT_EQ(L"TS: 0 Max: 0", overlay[1]);
  EXPECT_EQ(L"AVC: 0 Max: 0", overlay[2]);
  EXPECT_EQ(L"FFMPEG: SW", overlay[6]);
  EXPECT_EQ(L"RenderMode: Software", overlay[7]);

  // The text is drawn in green over the black picture.
  const win::Pixels shown = win::test::WindowPixels(window);
  int green = 0, other = 0;
  for (uint32_t p : shown.data) {
    if ((p & 0xFFFFFF) == 0x00C000)
      ++green;
    else if ((p & 0xFFFFFF) != 0)
      ++other;
  }
  EXPECT_GT(green, 50);
  EXPECT_LT(green, 320 * 240 / 4);
  (void)other;  // the text's smoothed edges
}

TEST_F(VideoRenderingTest, BlankMinimisedAndNothingToCapture) {
  HWND window = Window(48, 32);
  FakeHost host(window);
  CVideoRendering rendering(&host, Options());
  {
    render_test::LogCapture log;
    int width = 0, height = 0;
    std::vector<uint8_t> bgr;
    EXPECT_FALSE(rendering.CaptureRenderData(width, height, bgr));
    EXPECT_TRUE(bgr.empty());
    EXPECT_EQ(1, log.Count(L"m_last_yuv_buff == NULL"));
  }
  const BlockPicture picture(48, 32, 9);

  host.blank = true;
  rendering.OnVideoFrame(picture.Frame());
  for (uint32_t p : win::test::WindowPixels(window).data) ASSERT_EQ(0xFF000000u, p);
  host.blank = false;

  // Minimised: counted, not drawn; the picture is still what capture gives.
  const win::Pixels before = win::test::WindowPixels(window);
  host.minimized = true;
  rendering.OnVideoFrame(picture.Frame(1));
  EXPECT_EQ(before.data, win::test::WindowPixels(window).data);
  EXPECT_EQ(1u, rendering.Drawn());
  EXPECT_EQ(2, host.frames.load());
  int width = 0, height = 0;
  std::vector<uint8_t> bgr;
  ASSERT_TRUE(rendering.CaptureRenderData(width, height, bgr));
  EXPECT_EQ(I420ToBgr24(picture.Frame()), bgr);
}

}  // namespace
