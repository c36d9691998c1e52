// Point arithmetic on a short Weierstrass curve y^2 = x^3 + a·x + b over a prime field of at
// most 288 bits: scalar multiplication, the double multiplication of verification, and the
// curve equation. Points go in and out in affine coordinates; inside, each multiplication
// works in Jacobian coordinates over Montgomery-form field elements, with signed windows of
// odd multiples up to 15.
#pragma once

#include <cstdint>

#include "QvntBigNum.h"

namespace qvnt::ec {

// The largest field: 9 words.
inline constexpr uint32_t kMaxFieldWords = 9;

struct Curve {
  const QVNT_BN* p;
  const QVNT_BN* a;
  const QVNT_BN* b;
};

// (rx, ry) = k·(px, py) for a point on the curve. QVNT_ERR_INVALID for a negative scalar or
// coordinate; QVNT_ERR_INFINITY when the product is the point at infinity.
int32_t multiply(const Curve& curve, QVNT_BN* rx, QVNT_BN* ry, const QVNT_BN* k, const QVNT_BN* px,
                 const QVNT_BN* py);

// (rx, ry) = u1·G + u2·Q, both sums sharing their doublings. QVNT_ERR_GENERAL for a negative
// scalar or coordinate; QVNT_ERR_INFINITY for the point at infinity.
int32_t multiplyTwo(const Curve& curve, QVNT_BN* rx, QVNT_BN* ry, const QVNT_BN* u1, const QVNT_BN* gx,
                    const QVNT_BN* gy, const QVNT_BN* u2, const QVNT_BN* qx, const QVNT_BN* qy);

// 1 when 0 <= x, y < p and y^2 = x^3 + a·x + b (mod p); the point at infinity has no such
// coordinates and is never on the curve here.
bool onCurve(const Curve& curve, const QVNT_BN* x, const QVNT_BN* y);

}  // namespace qvnt::ec
