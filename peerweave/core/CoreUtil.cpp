#include "peerweave/core/CoreUtil.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "peerweave/core/CoreLog.h"
#include "platform/base/UniqueFd.h"
#include "platform/net/Net.h"
#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"

namespace lattix {
namespace {

constexpr char kLogTag[] = "Lattix_Core_LattixUtil";

// The node letters' two alphabets. Names are only compared, never decoded by other nodes,
// so these are ours to choose.
constexpr char kHighAlphabet[] = "ABCDEFGHIJKLMNOP";
constexpr char kLowAlphabet[] = "abcdefghijklmnop";

std::mutex gInterfaceLock;
std::string gFilterName, gFilterAddress;
std::string gActiveName, gActiveAddress;

bool IsAny(const std::string& filter) { return filter.empty() || filter == "*"; }

}  // namespace

void set_interface_filter(const std::string& name, const std::string& address) {
  std::lock_guard<std::mutex> lock(gInterfaceLock);
  gFilterName = name;
  gFilterAddress = address;
}

void active_interface(std::string& name, std::string& address) {
  std::lock_guard<std::mutex> lock(gInterfaceLock);
  name = gActiveName;
  address = gActiveAddress;
}

int select_interface(std::string& localAddress, std::string& broadcastAddress, std::string& nodeLetters) {
  LATTIX_LOG("select_interface\n");
  std::string filterName, filterAddress;
  {
    std::lock_guard<std::mutex> lock(gInterfaceLock);
    filterName = gFilterName;
    filterAddress = gFilterAddress;
  }
  std::vector<win::net::Interface> interfaces;
  if (!win::net::CurrentSource()->ReadInterfaces(interfaces)) {
    LATTIX_LOG("WSAIoctl failed: %s/%u\n", std::strerror(errno), unsigned(errno));
    return kInterfaceListFailed;
  }
  // Naming the adapter or its address is a choice of the caller, which may be the loopback;
  // the automatic choice wants a link on which broadcasts reach other machines.
  const bool named = !IsAny(filterName) || !IsAny(filterAddress);
  for (const win::net::Interface& i : interfaces) {
    const bool loopback = i.type == win::MIB_IF_TYPE_LOOPBACK;
    if (!i.up) continue;
    if (loopback ? !named : !i.broadcast) continue;
    if (!IsAny(filterName) && i.name != filterName) continue;
    for (const win::net::Ipv4Address& a : i.ipv4) {
      in_addr address{}, mask{};
      if (inet_pton(AF_INET, a.address.c_str(), &address) != 1 || address.s_addr == 0) continue;
      if (!IsAny(filterAddress) && a.address != filterAddress) continue;
      if (inet_pton(AF_INET, a.mask.c_str(), &mask) != 1) mask.s_addr = 0;
      if (filterName == "*" && filterAddress == "*")
        LATTIX_LOG("Starting up using selected(*:*) interface %s, ip %s\n", i.name.c_str(),
                   a.address.c_str());
      in_addr broadcast{};
      broadcast.s_addr = address.s_addr | ~mask.s_addr;
      char text[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &broadcast, text, sizeof(text));
      localAddress = a.address;
      broadcastAddress = text;
      nodeLetters.clear();
      if (i.hardwareAddress.size() >= 6) {
        LATTIX_LOG("mac [%02x:%02x:%02x:%02x:%02x:%02x]\n", i.hardwareAddress[0], i.hardwareAddress[1],
                   i.hardwareAddress[2], i.hardwareAddress[3], i.hardwareAddress[4], i.hardwareAddress[5]);
        encode_mac_name(i.hardwareAddress.data(), nodeLetters);
      } else {
        LATTIX_LOG("There's no Adpater matched...\n");
      }
      std::lock_guard<std::mutex> lock(gInterfaceLock);
      gActiveName = i.name;
      gActiveAddress = a.address;
      return kInterfaceChosen;
    }
  }
  return kInterfaceNoMatch;
}

int interface_index(const std::string& address) {
  std::vector<win::net::Interface> interfaces;
  if (!win::net::CurrentSource()->ReadInterfaces(interfaces)) return 0;
  for (const win::net::Interface& i : interfaces)
    for (const win::net::Ipv4Address& a : i.ipv4)
      if (a.address == address) return int(i.index);
  return 0;
}

bool encode_mac_name(const uint8_t mac[6], std::string& letters) {
  letters.clear();
  for (int i = 0; i < 6; ++i) {
    letters += kHighAlphabet[mac[i] >> 4];
    letters += kLowAlphabet[mac[i] & 0xF];
  }
  return true;
}

bool decode_mac_name(std::string_view letters, uint8_t mac[6]) {
  if (letters.size() != 12) return false;
  for (int i = 0; i < 6; ++i) {
    const char* high = std::strchr(kHighAlphabet, letters[2 * i]);
    const char* low = std::strchr(kLowAlphabet, letters[2 * i + 1]);
    if (!letters[2 * i] || !letters[2 * i + 1] || !high || !low) return false;
    mac[i] = uint8_t(((high - kHighAlphabet) << 4) | (low - kLowAlphabet));
  }
  return true;
}

bool is_name_letter(char c) {
  if (c && (std::strchr(kHighAlphabet, c) || std::strchr(kLowAlphabet, c))) return true;
  LATTIX_LOG("invalid letter[%c]\n", c);
  return false;
}

std::string make_node_name(const std::string& letters, int pubPort) {
  std::string name;
  format_alloc(name, 0, "%s%04X", letters.c_str(), unsigned(pubPort) & 0xFFFF);
  return name;
}

int lattix_random_port(bool useRange, int low, int high) {
  const int r = std::rand() & 0x7FFF;
  const int port =
      useRange ? low + int(double(high - low) * r / 32768.0) : 49152 + int(16383.0 * r / 32768.0);
  LATTIX_LOG("lattix_random_port  [%s(%d~%d)] \n", useRange ? "SET" : "UNSET", low, high);
  return port;
}

lattix_share_t::~lattix_share_t() {
  if (stream) std::fclose(stream);
}

std::string file_key(const std::string& path, time_t modificationTime) {
  char buffer[2048] = {};
  char when[64] = {};
  ctime_r(&modificationTime, when);
  std::snprintf(buffer, sizeof(buffer), "%s::%s", path.c_str(), when);
  return hash_crc32(buffer, sizeof(buffer));
}

std::unique_ptr<lattix_share_t> lattix_prepare_file_share(const std::string& path) {
  struct stat st {};
  if (core_stat(path, st) != 0) {
    LATTIX_LOG("lattix_prepare_file_share failed: lattix_stat return  NULL \n");
    return nullptr;
  }
  win::base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    LATTIX_LOG("lattix_prepare_file_share failed: %s/%u \n", std::strerror(errno), unsigned(errno));
    return nullptr;
  }
  auto share = std::make_unique<lattix_share_t>();
  share->size = uint64_t(st.st_size);
  share->path = ansi_to_utf8(path);
  share->hash = file_key(path, st.st_mtime);
  LATTIX_LOG("lattix_prepare_file_share HASHKEY: %s\n", share->hash.c_str());
  share->stream = ::fdopen(fd.get(), "rb");
  if (!share->stream) {
    LATTIX_LOG("*** Failed to fdopen temporary file: %s\n", std::strerror(errno));
    return nullptr;
  }
  fd.release();
  LATTIX_LOG("lattix_prepare_file_share hash[%s] \n", share->hash.c_str());
  return share;
}

int create_temp_file(const std::string& folder, FILE*& stream, std::string& name) {
  stream = nullptr;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    LATTIX_LOG("*** Failed to create temporary file (pattern: %s): %s\n", folder.c_str(),
               std::strerror(errno));
    return -1;
  }
  const long seconds = long(wall_clock_ms() / 1000);
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string pattern;
    format_alloc(pattern, 0, "%s/%ld-%05d-%s", folder.c_str(), seconds, std::rand() % 10000, "lattix.XXXXXX");
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
      LATTIX_LOG("*** Failed to create temporary file (pattern: %s): %s\n", pattern.c_str(),
                 std::strerror(errno));
      continue;
    }
    stream = ::fdopen(fd, "w+b");
    if (!stream) {
      LATTIX_LOG("*** Failed to fdopen temporary file: %s\n", std::strerror(errno));
      ::close(fd);
      ::unlink(pattern.c_str());
      return -1;
    }
    name = pattern;
    return 0;
  }
  return -1;
}

int core_stat(const std::string& path, struct stat& out) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (::stat(path.c_str(), &out) == 0) return 0;
    if (errno != EBUSY) break;
  }
  LATTIX_LOG("stat failed (%s): %s\n", path.c_str(), std::strerror(errno));
  return -1;
}

uint64_t file_size(const std::string& path) {
  struct stat st {};
  return core_stat(path, st) == 0 ? uint64_t(st.st_size) : 0;
}

int copy_stream(FILE* in, FILE* out) {
  char block[4096];
  for (;;) {
    const size_t n = std::fread(block, 1, sizeof(block), in);
    if (n == 0) return std::ferror(in) ? -1 : 0;
    if (std::fwrite(block, 1, n, out) != n) {
      LATTIX_LOG("fwrite failed: %s\n", std::strerror(errno));
      return -1;
    }
  }
}

std::optional<std::string> path_basename(std::string_view utf8Path) {
  std::string path = utf8_to_ansi(utf8Path);
  while (!path.empty() && path.back() == '/') path.pop_back();
  std::string name;
  const size_t slash = path.rfind('/');
  const size_t backslash = path.rfind('\\');
  if (slash != std::string::npos) {
    name = path.substr(slash + 1);
  } else if (backslash != std::string::npos && backslash != 0) {
    name = path.substr(backslash + 1);
  } else {
    if (path.empty() || path[0] == '.') return std::nullopt;
    name = path;
  }
  if (name.empty() || name == "." || name == ".." || name.size() > kFileNameMax) return std::nullopt;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return std::nullopt;
  return name;
}

std::string hash_crc32(const void* data, size_t size) {
  const unsigned long crc = ::crc32(0L, static_cast<const Bytef*>(data), uInt(size));
  std::string out;
  format_alloc(out, 0, "CRC32:%lX", crc);
  return out;
}

std::string hash_djb(const void* data, size_t size) {
  uint32_t hash = 5381;
  const auto* bytes = static_cast<const signed char*>(data);
  for (size_t i = 0; i < size; ++i) hash = hash * 33 + uint32_t(int32_t(bytes[i]));
  std::string out;
  format_alloc(out, 0, "DJB:%X", hash);
  return out;
}

int verify_hash(const void* data, size_t size, std::string_view expected) {
  std::string actual;
  if (expected.rfind("CRC32:", 0) == 0) {
    actual = hash_crc32(data, size);
  } else if (expected.rfind("DJB:", 0) == 0) {
    actual = hash_djb(data, size);
  } else {
    return -1;
  }
  return actual == expected ? 0 : -1;
}

std::wstring ansi_to_wide(std::string_view ansi) { return win::AnsiToWide(ansi); }
std::string wide_to_ansi(std::wstring_view wide) { return win::WideToAnsi(wide); }
std::string ansi_to_utf8(std::string_view ansi) { return win::WideToUtf8(win::AnsiToWide(ansi)); }
std::string utf8_to_ansi(std::string_view utf8) { return win::WideToAnsi(win::Utf8ToWide(utf8)); }

int format_alloc(std::string& out, size_t limit, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int needed = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (needed < 0) {
    va_end(again);
    return -1;
  }
  std::vector<char> buffer(size_t(needed) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, again);
  va_end(again);
  size_t length = size_t(needed);
  if (limit && limit < length) length = limit;
  out.assign(buffer.data(), length);
  return int(length);
}

std::optional<uint64_t> parse_u64(std::string_view text, bool* overflowed) {
  if (overflowed) *overflowed = false;
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(copy.c_str(), &end, 0);
  if (errno == ERANGE) {
    if (overflowed) *overflowed = true;
    return std::nullopt;
  }
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return uint64_t(value);
}

uint64_t now_ms() { return win::GetTickCount64(); }

uint64_t wall_clock_ms() {
  win::FILETIME ft{};
  win::GetSystemTimeAsFileTime(&ft);
  const uint64_t ticks = win::FileTimeToU64(ft);
  constexpr uint64_t kUnixEpochIn100ns = 116444736000000000ULL;
  return ticks < kUnixEpochIn100ns ? 0 : (ticks - kUnixEpochIn100ns) / 10000;
}

}  // namespace lattix
