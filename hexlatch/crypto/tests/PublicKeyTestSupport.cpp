#include "PublicKeyTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>

namespace cryptotest {

EvpKey evpKey(const char* type, const std::vector<KeyParam>& params, int selection) {
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  std::vector<BIGNUM*> numbers;
  for (const KeyParam& p : params) {
    if (!p.text.empty()) {
      OSSL_PARAM_BLD_push_utf8_string(bld, p.name, p.text.c_str(), 0);
    } else if (p.octets) {
      OSSL_PARAM_BLD_push_octet_string(bld, p.name, p.number.data(), p.number.size());
    } else {
      BIGNUM* b = BN_bin2bn(p.number.data(), static_cast<int>(p.number.size()), nullptr);
      numbers.push_back(b);
      OSSL_PARAM_BLD_push_BN(bld, p.name, b);
    }
  }
  OSSL_PARAM* built = OSSL_PARAM_BLD_to_param(bld);
  EvpCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata_init(ctx.get()) != 1 || EVP_PKEY_fromdata(ctx.get(), &key, selection, built) != 1) {
    key = nullptr;
  }
  OSSL_PARAM_free(built);
  OSSL_PARAM_BLD_free(bld);
  for (BIGNUM* b : numbers) {
    BN_free(b);
  }
  if (key == nullptr) {
    throw std::runtime_error(std::string("OpenSSL refused the ") + type + " key");
  }
  return EvpKey(key);
}

EvpKey evpGenerate(const EVP_PKEY* parameters) {
  EvpCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, const_cast<EVP_PKEY*>(parameters), nullptr));
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &key) != 1) {
    throw std::runtime_error("OpenSSL could not generate a key");
  }
  return EvpKey(key);
}

Bytes evpNumber(const EVP_PKEY* key, const char* name, size_t len) {
  BIGNUM* b = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &b) != 1) {
    throw std::runtime_error(std::string("OpenSSL key has no ") + name);
  }
  size_t n = len != 0 ? len : static_cast<size_t>(BN_num_bytes(b));
  Bytes out(n);
  BN_bn2binpad(b, out.data(), static_cast<int>(n));
  BN_free(b);
  return out;
}

namespace {

void appendLength(Bytes& out, size_t len) {
  if (len < 0x80) {
    out.push_back(static_cast<uint8_t>(len));
  } else if (len < 0x100) {
    out.push_back(0x81);
    out.push_back(static_cast<uint8_t>(len));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<uint8_t>(len >> 8));
    out.push_back(static_cast<uint8_t>(len));
  }
}

Bytes derInteger(Bytes v) {
  size_t skip = 0;
  while (skip + 1 < v.size() && v[skip] == 0) {
    ++skip;
  }
  v.erase(v.begin(), v.begin() + static_cast<long>(skip));
  if (v.empty() || (v[0] & 0x80) != 0) {
    v.insert(v.begin(), 0);
  }
  Bytes out{0x02};
  appendLength(out, v.size());
  out.insert(out.end(), v.begin(), v.end());
  return out;
}

size_t readLength(const Bytes& der, size_t& pos) {
  uint8_t first = der.at(pos++);
  if (first < 0x80) {
    return first;
  }
  size_t len = 0;
  for (int i = 0; i < (first & 0x7f); ++i) {
    len = (len << 8) | der.at(pos++);
  }
  return len;
}

}  // namespace

Bytes derSignature(const Bytes& rs) {
  size_t half = rs.size() / 2;
  Bytes body = derInteger(Bytes(rs.begin(), rs.begin() + static_cast<long>(half)));
  Bytes s = derInteger(Bytes(rs.begin() + static_cast<long>(half), rs.end()));
  body.insert(body.end(), s.begin(), s.end());
  Bytes out{0x30};
  appendLength(out, body.size());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes rawSignature(const Bytes& der, size_t len) {
  size_t pos = 0;
  if (der.at(pos++) != 0x30) {
    throw std::runtime_error("not a DER sequence");
  }
  readLength(der, pos);
  Bytes out;
  for (int i = 0; i < 2; ++i) {
    if (der.at(pos++) != 0x02) {
      throw std::runtime_error("not a DER integer");
    }
    size_t n = readLength(der, pos);
    Bytes v(der.begin() + static_cast<long>(pos), der.begin() + static_cast<long>(pos + n));
    pos += n;
    Bytes padded = leftPad(v, len);
    out.insert(out.end(), padded.begin(), padded.end());
  }
  return out;
}

Bytes leftPad(const Bytes& v, size_t size) {
  size_t skip = 0;
  while (v.size() - skip > size && v[skip] == 0) {
    ++skip;
  }
  Bytes out(size - (v.size() - skip), 0);
  out.insert(out.end(), v.begin() + static_cast<long>(skip), v.end());
  return out;
}

Bytes digestOf(const char* hash, const Bytes& msg) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned len = 0;
  EVP_MD* md = EVP_MD_fetch(nullptr, hash, nullptr);
  EVP_Digest(msg.data(), msg.size(), out.data(), &len, md, nullptr);
  EVP_MD_free(md);
  out.resize(len);
  return out;
}

std::vector<std::pair<std::string, Bytes>> readLabelledHexFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    throw std::runtime_error("cannot open " + path);
  }
  std::vector<std::pair<std::string, Bytes>> fields;
  bool collecting = false;
  std::string line;
  while (std::getline(in, line)) {
    size_t end = line.find_last_not_of(" \t\r");
    line = end == std::string::npos ? std::string() : line.substr(0, end + 1);
    if (line.empty()) {
      collecting = false;
      continue;
    }
    if (line[0] == '#') {
      collecting = line.back() == ':';
      if (collecting) {
        size_t start = line.find_first_not_of("# ");
        fields.emplace_back(line.substr(start, line.size() - 1 - start), Bytes());
      }
      continue;
    }
    if (collecting) {
      std::istringstream words(line);
      std::string hex;
      while (words >> hex) {
        Bytes b = fromHex(hex);
        fields.back().second.insert(fields.back().second.end(), b.begin(), b.end());
      }
    }
  }
  return fields;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/hexlatch-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder");
  }
  _path = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(_path, ec);
}

void writeFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace cryptotest
