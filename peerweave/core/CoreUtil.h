// The core's shared services: choosing the network interface and the node letters it gives,
// random ports, the file key and the preparation of a file for sharing, temporary files,
// hashes, text conversions and the bounded formatter. The core thread, the transfer thread
// and the agent all use them; every function here may run on any thread.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lattix {

// --- Interface choice -----------------------------------------------------------------------
// Results of select_interface.
constexpr int kInterfaceChosen = 0;
constexpr int kInterfaceNoSocket = -1;
constexpr int kInterfaceListFailed = -2;
constexpr int kInterfaceNoMatch = -5;

// The filter the core's interface setter writes: an adapter name and an IPv4 text, each
// "*" or empty for "any".
void set_interface_filter(const std::string& name, const std::string& address);
// The interface the last successful choice took (name and address), empty before.
void active_interface(std::string& name, std::string& address);

// Picks the interface by the filter. Without a filter (or with "*") an interface counts when
// it is up, has an IPv4 address other than 0.0.0.0, can broadcast and is not the loopback;
// a filter that names the adapter or its address may also name the loopback, whose
// broadcast address then follows the same rule (address OR the inverted mask). Writes the
// address, the broadcast address and the twelve node letters of the adapter's hardware
// address.
int select_interface(std::string& localAddress, std::string& broadcastAddress, std::string& nodeLetters);

// The index of the interface that holds the IPv4 address, 0 when none does.
int interface_index(const std::string& address);

// The twelve letters of a hardware address: each byte's high nibble indexes the first
// alphabet, its low nibble the second. decode_mac_name is the inverse; both answer false
// for input of the wrong size or letters of neither alphabet.
bool encode_mac_name(const uint8_t mac[6], std::string& letters);
bool decode_mac_name(std::string_view letters, uint8_t mac[6]);
bool is_name_letter(char c);

// The node name: the twelve letters followed by the PUB port as four upper-case hex digits.
std::string make_node_name(const std::string& letters, int pubPort);

// A port below 65535: low + (high - low) * r / 32768 with the range on, else
// 49152 + 16383 * r / 32768, r the C library's random number cut to 15 bits.
int lattix_random_port(bool useRange, int low, int high);

// --- Files ----------------------------------------------------------------------------------
// A file offered to other nodes: open for reading, its size, its path as peers see it (UTF-8)
// and its file key.
struct lattix_share_t {
  FILE* stream = nullptr;  // owns the descriptor
  uint64_t size = 0;
  std::string path;
  std::string hash;
  lattix_share_t() = default;
  lattix_share_t(const lattix_share_t&) = delete;
  lattix_share_t& operator=(const lattix_share_t&) = delete;
  ~lattix_share_t();
  int fd() const { return stream ? fileno(stream) : -1; }
};
std::unique_ptr<lattix_share_t> lattix_prepare_file_share(const std::string& path);

// "CRC32:" and the CRC-32 of a 2048-byte buffer holding the path, "::" and the modification
// time as ctime writes it, zero-filled: it changes with the file's time, not its content.
std::string file_key(const std::string& path, time_t modificationTime);

// Creates "<folder>/<seconds>-<nnnnn>-lattix.XXXXXX" with the system's mkostemp (created
// exclusively, mode 0600, close-on-exec; three tries) and opens it for reading and writing.
// The folder is made (0700) when missing. 0, or -1 with nothing left behind.
int create_temp_file(const std::string& folder, FILE*& stream, std::string& name);

// The C library's 64-bit stat, tried three times while the file is busy; 0 or -1.
int core_stat(const std::string& path, struct stat& out);
// The size of a file, 0 when it cannot be read.
uint64_t file_size(const std::string& path);
// Copies in 4096-byte blocks; -1 when a block is written short.
int copy_stream(FILE* in, FILE* out);

// The file name of a path from a peer (UTF-8): trailing '/' removed, then what follows the
// last '/', or the last '\' when the path holds no '/' and that is not its first character;
// a path without separator is its own name unless it begins with '.'. Nothing when the name
// is empty, "." or "..", longer than kFileNameMax bytes, or holds a control character.
constexpr size_t kFileNameMax = 255;
std::optional<std::string> path_basename(std::string_view utf8Path);

// --- Hashes -------------------------------------------------------------------------------
std::string hash_crc32(const void* data, size_t size);  // "CRC32:%lX"
std::string hash_djb(const void* data, size_t size);    // "DJB:%X"
inline std::string hash_file_key(const void* data, size_t size) { return hash_crc32(data, size); }
// 0 when the hash of the same kind as expected matches it, -1 otherwise.
int verify_hash(const void* data, size_t size, std::string_view expected);

// --- Texts ----------------------------------------------------------------------------------
// The system's narrow code page is UTF-8; these keep the conversions explicit where text
// crosses between the local and the wire form (malformed bytes become U+FFFD).
std::wstring ansi_to_wide(std::string_view ansi);
std::string wide_to_ansi(std::wstring_view wide);
std::string ansi_to_utf8(std::string_view ansi);
std::string utf8_to_ansi(std::string_view utf8);

// printf into a new text, cut to limit characters when a limit is given (0: none); the
// length written, or -1 for a bad format.
int format_alloc(std::string& out, size_t limit, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Unsigned 64-bit number of a whole text with its base told by the prefix (0x hex, 0 octal),
// as sizes and ports travel; nothing for an empty text, a sign, trailing characters or
// overflow (overflow sets *overflowed when asked).
std::optional<uint64_t> parse_u64(std::string_view text, bool* overflowed = nullptr);

// Milliseconds of the platform's clock (monotonic; a test's fake clock drives it) and of the
// wall clock (since 1970, for the time stamps that travel to other nodes).
uint64_t now_ms();
uint64_t wall_clock_ms();

}  // namespace lattix
