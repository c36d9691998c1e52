#include "platform/fs/ReplacingFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/base/UniqueFd.h"

namespace win::fs {
namespace {

// A name no other writer picks: the process, a counter and a random part.
std::string TemporaryName(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  char suffix[40];
  std::snprintf(suffix, sizeof(suffix), ".%d.%08x%04x.part", int(getpid()), seed,
                counter.fetch_add(1) & 0xFFFF);
  return folder + "." + name + suffix;
}

}  // namespace

ReplacingFile::ReplacingFile(std::string target) : _target(std::move(target)) {
  if (_target.empty() || _target.back() == '/') {
    errno = EISDIR;
    return;
  }
  for (int attempt = 0; attempt < 8; ++attempt) {
    _temporary = TemporaryName(_target);
    base::UniqueFd fd(open(_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd) {
      _stream = fdopen(fd.get(), "wb");
      if (_stream) {
        fd.release();  // the stream owns it now
      } else {
        const int saved = errno;
        fd.reset();
        unlink(_temporary.c_str());
        errno = saved;
      }
      return;
    }
    if (errno != EEXIST) return;
  }
}

ReplacingFile::~ReplacingFile() { Discard(); }

bool ReplacingFile::Commit() {
  if (!_stream) return false;
  const bool written = std::fflush(_stream) == 0 && !std::ferror(_stream);
  const bool closed = std::fclose(_stream) == 0;
  _stream = nullptr;
  if (written && closed && std::rename(_temporary.c_str(), _target.c_str()) == 0) return true;
  const int saved = errno;
  unlink(_temporary.c_str());
  errno = saved;
  return false;
}

void ReplacingFile::Discard() {
  if (!_stream) return;
  std::fclose(_stream);
  _stream = nullptr;
  unlink(_temporary.c_str());
}

}  // namespace win::fs
