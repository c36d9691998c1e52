#include "toolkit/rendering/SImage.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/afx/AfxTest.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"
#include "toolkit/rendering/tests/Pixels.h"

namespace {

void MakeDirs(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at)
    if (at == path.size() || path[at] == '/') mkdir(path.substr(0, at).c_str(), 0755);
}

void WritePicture(const std::string& path, int w, int h) {
  MakeDirs(path.substr(0, path.rfind('/')));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  ASSERT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
}

TEST(SkinPath, HighResolutionCopiesAreTakenFromUiScaleOnePointFive) {
  // A program folder whose own path holds "/image": only the relative path is rewritten.
  std::string base = std::string(getenv("TMPDIR")) + "/opt/images/kelda";
  WritePicture(base + "/image/Button/btn_whitesilver_d_01.png", 13, 26);
  WritePicture(base + "/image/WQXGA/Button/btn_whitesilver_d_01.png", 26, 52);
  WritePicture(base + "/image/Launcher/win_btn_minimize_press.png", 25, 28);
  WritePicture(base + "/other/plain.png", 4, 4);
  WritePicture(base + "/image/WQXGA/other/plain.png", 8, 8);
  std::wstring wbase = win::Utf8ToWide(base);

  struct Case {
    const wchar_t* relative;
    double uiScale;
    const wchar_t* expected;  // relative to the base, or null for not found
    double scale;
  } cases[] = {
      {L"/image/Button/btn_whitesilver_d_01.png", 1.25, L"/image/Button/btn_whitesilver_d_01.png", 1.0},
      {L"/image/Button/btn_whitesilver_d_01.png", 1.5, L"/image/WQXGA/Button/btn_whitesilver_d_01.png", 2.0},
      {L"/image/Button/btn_whitesilver_d_01.png", 2.5, L"/image/WQXGA/Button/btn_whitesilver_d_01.png", 2.0},
      {L"/image/Launcher/win_btn_minimize_press.png", 1.5, L"/image/Launcher/win_btn_minimize_press.png",
       1.0},
      {L"/other/plain.png", 2.0, L"/other/plain.png", 1.0},
      {L"/image/Button/missing.png", 1.5, nullptr, 1.0},
      {L"/image/Button/missing.png", 1.0, nullptr, 1.0},
  };
  for (const Case& c : cases) {
    SSkinPath p = ResolveSkinPath(wbase, c.relative, c.uiScale);
    EXPECT_EQ(p.path, c.expected ? wbase + c.expected : L"") << c.relative << " at " << c.uiScale;
    EXPECT_EQ(p.scale, c.scale) << c.relative << " at " << c.uiScale;
  }
}

TEST(SkinPath, LongPathsAreNotCut) {
  std::string base = getenv("TMPDIR");
  while (base.size() < 300) base += "/folder-of-some-length";
  WritePicture(base + "/image/Button/btn_blue_n_02.png", 1, 26);
  SSkinPath p = ResolveSkinPath(win::Utf8ToWide(base), L"/image/Button/btn_blue_n_02.png", 1.0);
  EXPECT_GT(p.path.size(), 300u);
  auto image = SImage::FromFile(p);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetPixelWidth(), 1);
  EXPECT_EQ(image->GetPixelHeight(), 26);
}

TEST(SImage, FailedLoadsAreLoggedAndGiveNoImage) {
  std::string folder = getenv("TMPDIR");
  std::string text = folder + "/not-a-picture.png";
  FILE* f = fopen(text.c_str(), "w");
  fputs("plain text", f);
  fclose(f);
  std::vector<std::wstring> debug;
  win::test::SetDebugOutputSink([&](const std::wstring& line) { debug.push_back(line); });
  for (const std::string& path : {std::string(), text, folder + "/missing.png"})
    EXPECT_EQ(SImage::FromFile(SSkinPath{1.0, win::Utf8ToWide(path)}), nullptr) << path;
  win::test::SetDebugOutputSink({});
  int failures = 0;
  for (const std::wstring& line : debug)
    failures += line.find(L"Bitmap loading failed! :(") != std::wstring::npos;
  EXPECT_EQ(failures, 3);
  EXPECT_EQ(SImage::FromBitmap(nullptr), nullptr);
}

TEST(SImage, ImagesKeepTheirScaleAndGetDistinctIds) {
  std::string path = std::string(getenv("TMPDIR")) + "/pic.png";
  WritePicture(path, 6, 3);
  auto a = SImage::FromFile(SSkinPath{2.0, win::Utf8ToWide(path)});
  auto b = SImage::FromFile(SSkinPath{1.0, win::Utf8ToWide(path)});
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->GetScale(), 2.0);
  EXPECT_EQ(b->GetScale(), 1.0);
  EXPECT_EQ(a->UsesCache(), 1);
  EXPECT_EQ(a->GetPixelWidth(), 6);
  EXPECT_NE(a->GetId(), b->GetId());
  EXPECT_EQ(a->GetId() >> 32, 0u);
}

// The generated skin, read with libpng itself.
std::pair<int, int> PngSize(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return {-1, -1};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::pair<int, int> size{-1, -1};
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_read_info(png, info);
    size = {int(png_get_image_width(png, info)), int(png_get_image_height(png, info))};
  }
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(f);
  return size;
}

TEST(GeneratedSkin, EveryPictureHasItsSizeAtBothResolutions) {
  const std::string bin = KELDA_BINARY_DIR "/bin";
  struct Case {
    std::string name;
    int w, h;
  };
  std::vector<Case> cases;
  for (const char* style : {"whitesilver", "blue"})
    for (char state : {'n', 'o', 'p', 'd'})
      for (int part = 1; part <= 3; ++part)
        cases.push_back(
            {std::string("/Button/btn_") + style + "_" + state + "_0" + std::to_string(part) + ".png",
             part == 2 ? 1 : 13, 26});
  for (const char* s : {"n", "h", "p"}) {
    cases.push_back({std::string("/MorvaneKeldaControls/title_ic_close_") + s + ".png", 40, 32});
    cases.push_back({std::string("/MorvaneKeldaControls/title_ic_minimize_") + s + ".png", 32, 32});
  }
  for (const char* s : {"nor", "over", "press"}) {
    cases.push_back({std::string("/Launcher/call_icon_close_") + s + ".png", 22, 22});
    cases.push_back({std::string("/Launcher/win_btn_minimize_") + s + ".png", 25, 28});
  }
  for (const char* look : {"n", "o", "p", "d"})
    cases.push_back({std::string("/Gallery/image_button_") + look + ".png", 32, 32});
  for (const char* checked : {"on", "off"})
    for (const char* look : {"n", "o", "p", "s"})
      cases.push_back({std::string("/Gallery/check_") + checked + "_" + look + ".png", 16, 16});
  cases.push_back({"/Gallery/icon.png", 14, 14});
  cases.push_back({"/Gallery/picture.png", 64, 48});
  for (const Case& c : cases) {
    EXPECT_EQ(PngSize(bin + "/image" + c.name), std::make_pair(c.w, c.h)) << c.name;
    EXPECT_EQ(PngSize(bin + "/image/WQXGA" + c.name), std::make_pair(2 * c.w, 2 * c.h)) << c.name;
  }
  for (int id = 40345; id <= 40404; ++id)
    EXPECT_EQ(PngSize(bin + "/resources/png/" + std::to_string(id) + ".png"), std::make_pair(48, 48)) << id;
  for (int id = 465; id <= 674; ++id)
    EXPECT_EQ(PngSize(bin + "/resources/png/" + std::to_string(id) + ".png"), std::make_pair(96, 96)) << id;
}

TEST(GeneratedSkin, ProgramsFindTheirPicturesBesideThem) {
  SSkinPath p = GetSkinImagePath(nullptr, L"/image/Button/btn_whitesilver_d_01.png");
  EXPECT_EQ(p.path, win::Utf8ToWide(KELDA_BINARY_DIR "/bin/image/Button/btn_whitesilver_d_01.png"));
  auto image = SImage::FromFile(p);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetPixelHeight(), 26);
}

TEST(GeneratedSkin, PicturesComeFromTheProgramsPngResources) {
  struct Case {
    int id;
    int size;  // 0: no picture
  } cases[] = {{40345, 48}, {40404, 48}, {465, 96}, {674, 96}, {40405, 0}, {1, 0}};
  for (const Case& c : cases) {
    auto image = SImage::FromResource(nullptr, win::MAKEINTRESOURCEW(WORD(c.id)));
    if (!c.size) {
      EXPECT_EQ(image, nullptr) << c.id;
      continue;
    }
    ASSERT_NE(image, nullptr) << c.id;
    EXPECT_EQ(image->GetPixelWidth(), c.size) << c.id;
    EXPECT_EQ(image->GetPixelHeight(), c.size) << c.id;
    EXPECT_EQ(image->GetScale(), 1.0) << c.id;
    EXPECT_EQ(image->UsesCache(), 1) << c.id;
  }
}

TEST(GeneratedSkin, AResourceThatIsNoPictureGivesNone) {
  const std::string folder = std::string(getenv("TMPDIR")) + "/resources";
  MakeDirs(folder + "/png");
  for (const auto& [id, bytes] : std::vector<std::pair<int, std::string>>{{7, ""}, {8, "not a picture"}}) {
    FILE* f = fopen((folder + "/png/" + std::to_string(id) + ".png").c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  win::test::SetResourceFolder(folder);
  EXPECT_EQ(SImage::FromResource(nullptr, win::MAKEINTRESOURCEW(7)), nullptr);
  EXPECT_EQ(SImage::FromResource(nullptr, win::MAKEINTRESOURCEW(8)), nullptr);
  win::test::SetResourceFolder("");
  EXPECT_NE(SImage::FromResource(nullptr, win::MAKEINTRESOURCEW(40345)), nullptr);
}

}  // namespace
