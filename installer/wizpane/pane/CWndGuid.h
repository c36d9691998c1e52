// The guide carousel of the installation progress: up to ten pages, each a picture with a
// short text above it, arrows at the left and right edge that turn the pages by mouse, and
// three dots at the bottom that mark the current page. The owner turns the page every few
// seconds with NextPage; every page change sets the owner's tick counter back to 0. UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/core/SWindowBase.h"

class SFont;
class SImage;

namespace wizpane {

class CWndGuid : public SWindowBase {
 public:
  static constexpr int kMaxPages = 10;
  // A picture state of an arrow or dot.
  enum State { kNormal = 0, kHover = 1, kPressed = 2 };

  // An arrow or a dot: its pictures by state, its place and its state (a dot: 0 another page,
  // 2 the current one).
  struct ButtonRecord {
    bool visible = false;
    std::unique_ptr<SImage> pictures[3];
    SRect rect;
    int state = kNormal;
    bool Contains(const SPoint& p) const {
      return rect.Width() > 0 && rect.Height() > 0 && p.x >= rect.left && p.x < rect.right && p.y >= rect.top &&
             p.y < rect.bottom;
    }
  };

  // tickCounter: the owner's, may be null.
  explicit CWndGuid(int* tickCounter);
  ~CWndGuid() override;
  std::wstring GetClassName() override { return L"CWndGuid"; }

  // The page's picture (a PNG resource, may be missing) and text; nothing past ten pages.
  void AddPage(unsigned pictureId, const std::wstring& text);
  void NextPage();
  void PreviousPage();
  // The current text broken into lines that fit the text rectangle's width, each ended by
  // CR LF, line ends stripped at both ends of the whole.
  std::wstring WrapText() const;

  void OnCreate() override;
  void OnSize(int width, int height) override;
  void OnRender(SDC* dc) override;
  int OnMouseMove(const SEvent& event) override;
  int OnLButtonDown(const SEvent& event) override;
  int OnLButtonUp(const SEvent& event) override;

  int CurrentPage() const { return _current; }
  int PageCount() const { return _pageCount; }
  const std::wstring& Text() const { return _text; }
  ButtonRecord left, right;
  ButtonRecord dots[3];
  SRect textRect;

 private:
  // The current page's text; its wrapped form is made again on the next paint.
  void SetText(const std::wstring& text);
  void ShowPage(int index);
  void ArrowsNormal();

  std::wstring _text;
  mutable std::wstring _wrapped;
  std::shared_ptr<SFont> _font;
  std::wstring _pageTexts[kMaxPages];
  std::unique_ptr<SImage> _pagePictures[kMaxPages];
  int _current = 0;
  int _pageCount = 0;
  int* _tickCounter;
  bool _pressed = false;
};

}  // namespace wizpane
