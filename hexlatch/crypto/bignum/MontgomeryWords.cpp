#include "bignum/MontgomeryWords.h"

#include <cstring>

#include "bignum/WordArith.h"

namespace qvnt::mont {

void reduce(uint32_t* out, uint32_t* t, const uint32_t* m, uint32_t w, uint32_t steps, uint32_t minusInverse)
{
    // Each step clears word i; its carry and the previous step's overflow both belong to
    // word i + w.
    uint32_t over = 0;
    for (uint32_t i = 0; i < steps; ++i) {
        uint32_t u = t[i] * minusInverse;
        uint64_t s = uint64_t{t[i + w]} + words::mulAddWord(t + i, m, w, u) + over;
        t[i + w] = static_cast<uint32_t>(s);
        over = static_cast<uint32_t>(s >> 32);
    }
    // The value over·2^(32w) + res lies below 2m: take res - m unless that borrows past over.
    const uint32_t* res = t + steps;
    uint32_t borrow = words::sub(out, res, w, m, w);
    uint32_t mask = 0u - (over | (borrow ^ 1u));
    for (uint32_t i = 0; i < w; ++i) {
        out[i] = (out[i] & mask) | (res[i] & ~mask);
    }
}

void multiply(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint32_t* m, uint32_t w, uint32_t steps,
              uint32_t minusInverse, uint32_t* scratch)
{
    words::mul(scratch, a, w, b, w);
    std::memset(scratch + 2 * w, 0, size_t{steps - w} * sizeof(uint32_t));
    reduce(out, scratch, m, w, steps, minusInverse);
}

void square(uint32_t* out, const uint32_t* a, const uint32_t* m, uint32_t w, uint32_t steps, uint32_t minusInverse,
            uint32_t* scratch)
{
    words::square(scratch, a, w);
    std::memset(scratch + 2 * w, 0, size_t{steps - w} * sizeof(uint32_t));
    reduce(out, scratch, m, w, steps, minusInverse);
}

} // namespace qvnt::mont
