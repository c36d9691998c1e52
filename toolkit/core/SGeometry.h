// The toolkit's geometry values, in logical units (a frame's scale turns them into pixels).
// Copies are member-wise; right and bottom are exclusive (right - left is the width).
#pragma once

class SPoint {
 public:
  SPoint() = default;
  SPoint(double x_, double y_) : x(x_), y(y_) {}
  virtual ~SPoint() = default;
  SPoint(const SPoint&) = default;
  SPoint& operator=(const SPoint&) = default;

  double x = 0;
  double y = 0;
};

class SSize {
 public:
  SSize() = default;
  SSize(double width_, double height_) : width(width_), height(height_) {}
  virtual ~SSize() = default;
  SSize(const SSize&) = default;
  SSize& operator=(const SSize&) = default;

  double width = 0;
  double height = 0;
};

class SRect {
 public:
  SRect() = default;
  SRect(double left_, double top_, double right_, double bottom_)
      : left(left_), top(top_), right(right_), bottom(bottom_) {}
  virtual ~SRect() = default;
  SRect(const SRect&) = default;
  SRect& operator=(const SRect&) = default;

  double Width() const { return right - left; }
  double Height() const { return bottom - top; }
  void Offset(double dx, double dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  void Scale(double factor) {
    left *= factor;
    top *= factor;
    right *= factor;
    bottom *= factor;
  }
  void Unscale(double factor) { Scale(1.0 / factor); }

  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

// Distances of a node's edges from its parent's layout area; negative: not anchored there
// (the toolkit writes -1).
class SMargin {
 public:
  SMargin() = default;
  SMargin(double left_, double top_, double right_, double bottom_)
      : left(left_), top(top_), right(right_), bottom(bottom_) {}
  virtual ~SMargin() = default;
  SMargin(const SMargin&) = default;
  SMargin& operator=(const SMargin&) = default;

  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};
