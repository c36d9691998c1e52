#include "CryptoTestSupport.h"

#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

namespace cryptotest {

namespace {

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  size_t e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

const std::string& VectorRecord::text(const std::string& name) const {
  auto it = fields.find(name);
  if (it == fields.end()) {
    throw std::runtime_error("record at line " + std::to_string(line) + " has no " + name);
  }
  return it->second;
}

Bytes VectorRecord::bytes(const std::string& name) const { return fromHex(text(name)); }

long VectorRecord::number(const std::string& name) const { return std::stol(text(name)); }

std::vector<VectorRecord> readVectorFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    throw std::runtime_error("cannot open " + path);
  }
  std::vector<VectorRecord> records;
  VectorRecord current;
  std::string section;
  std::string raw;
  int lineNo = 0;
  auto flush = [&] {
    if (!current.fields.empty()) {
      records.push_back(current);
    }
    current = VectorRecord{};
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = trim(raw);
    if (line.empty()) {
      flush();
      continue;
    }
    if (line[0] == '#') {
      continue;
    }
    if (line[0] == '[') {
      flush();
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      continue;
    }
    if (current.fields.empty()) {
      current.section = section;
      current.line = lineNo;
    }
    current.fields[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
  }
  flush();
  return records;
}

std::string ownVectors(const std::string& name) { return std::string(CRYPTO_VECTOR_DIR) + "/" + name; }

std::string packageVectors(const std::string& relativePath) {
  std::string path = "/usr/lib/python3/dist-packages/cryptography_vectors/" + relativePath;
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? path : std::string();
}

Bytes fromHex(const std::string& hex) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::runtime_error(std::string("not a hex digit: ") + c);
  };
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  }
  return out;
}

std::string toHex(const uint8_t* data, size_t len) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < len; ++i) {
    s += digits[data[i] >> 4];
    s += digits[data[i] & 15];
  }
  return s;
}

uint32_t TestRandom::next() {
  // splitmix64
  uint64_t z = (_state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
}

Bytes TestRandom::bytes(size_t n) {
  Bytes b(n);
  for (auto& x : b) {
    x = static_cast<uint8_t>(next());
  }
  return b;
}

void PrintTo(CpuPath path, std::ostream* os) { *os << (path == CpuPath::Portable ? "Portable" : "Hardware"); }

std::string cpuPathInstructions(unsigned paths) {
  std::string names;
  if (paths & qvnt::kCpuAes) {
    names = "AES-NI";
  }
  if (paths & qvnt::kCpuSha) {
    names += names.empty() ? "the SHA extensions" : " and the SHA extensions";
  }
  return names;
}

}  // namespace cryptotest
