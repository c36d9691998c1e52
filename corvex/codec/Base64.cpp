#include "corvex/Base64.h"

#include <array>

namespace corvex {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> MakeValues() {
  std::array<signed char, 256> v{};
  for (auto& x : v) x = -1;
  for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  return v;
}
constexpr std::array<signed char, 256> kValues = MakeValues();

}  // namespace

std::string Base64Encode(const void* data, size_t length) {
  const auto* in = static_cast<const unsigned char*>(data);
  std::string out;
  if (!in) return out;
  out.reserve((length + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (const size_t rest = length - i) {
    const unsigned v = unsigned(in[i]) << 16 | (rest == 2 ? unsigned(in[i + 1]) << 8 : 0u);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

size_t Base64Decode(std::string_view text, unsigned char* out, size_t capacity) {
  if (!out) capacity = 0;
  size_t written = 0;
  int phase = 0;
  unsigned previous = 0;
  for (const char c : text) {
    if (c == 0) break;
    const int value = kValues[static_cast<unsigned char>(c)];
    if (value < 0) continue;
    unsigned byte = 0;
    switch (phase) {
      case 1:
        byte = (previous << 2) | (unsigned(value) >> 4);
        break;
      case 2:
        byte = (previous << 4) | (unsigned(value) >> 2);
        break;
      case 3:
        byte = (previous << 6) | unsigned(value);
        break;
      default:
        break;
    }
    if (phase != 0 && written < capacity) out[written++] = static_cast<unsigned char>(byte);
    previous = unsigned(value);
    phase = (phase + 1) & 3;
  }
  return written;
}

std::string Base64Decode(std::string_view text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  out.resize(Base64Decode(text, reinterpret_cast<unsigned char*>(out.data()), out.size()));
  return out;
}

}  // namespace corvex
