#include "peerweave/core/LattixMsg.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "peerweave/core/CoreLog.h"
#include "peerweave/core/CoreUtil.h"

namespace lattix {
namespace {

constexpr char kLogTag[] = "Lattix_Core_LattixMsg";

std::atomic<int> gMessageSequence{0};

struct KindWord {
  int kind;
  const char* word;
};
constexpr KindWord kKindWords[] = {
    {LATTIX_MSG_DATA, "DATA"},
    {LATTIX_MSG_FILE, "FILE"},
    {LATTIX_MSG_INTERNAL, "INTERNAL"},
    {LATTIX_MSG_NOTIFY, "NOTIFY"},
};

int KindOfWord(const std::string& word) {
  for (const KindWord& k : kKindWords)
    if (word == k.word) return k.kind;
  return LATTIX_MSG_UNKNOWN;
}

}  // namespace

const char* lattix_msg_kind_name(int kind) {
  for (const KindWord& k : kKindWords)
    if (k.kind == kind) return k.word;
  return "UNKNOWN";
}

int lattix_msg_sequence() { return gMessageSequence.load(); }

ZmsgPtr lattix_msg_build(std::string_view origin, std::string_view target, std::string_view channel, int kind,
                         bool pure) {
  if (channel.empty()) return nullptr;
  ZmsgPtr message = zmsg_make();
  if (!target.empty()) zmsg_add_text(message.get(), "@" + std::string(target));
  zmsg_add_text(message.get(), channel);
  if (pure) zmsg_add_text(message.get(), kMarkerPureData);
  zmsg_add_text(message.get(), origin);
  if (kind == LATTIX_MSG_INTERNAL) {
    zmsg_add_text(message.get(), "DATA");
    char type[64];
    std::snprintf(type, sizeof(type), "%s%5d", kInternalContentType, ++gMessageSequence);
    zmsg_add_text(message.get(), type);
  } else {
    zmsg_add_text(message.get(), lattix_msg_kind_name(kind));
  }
  return message;
}

LattixMsgPtr lattix_msg_parse(ZmsgPtr message) {
  if (!message) return nullptr;
  auto parsed = std::make_unique<lattix_msg_t>();
  std::string first;
  if (!zmsg_pop_text(message.get(), first)) return nullptr;
  if (!first.empty() && first[0] == '@') {
    parsed->route = kRouteDirect;
    parsed->target = first;
    if (!zmsg_pop_text(message.get(), parsed->channel)) {
      LATTIX_LOG("Channel is NULL\n");
      return nullptr;
    }
  } else {
    parsed->route = kRouteChannel;
    parsed->channel = first;
  }
  if (!zmsg_pop_text(message.get(), parsed->origin)) {
    LATTIX_LOG("Origin is NULL\n");
    return nullptr;
  }
  std::string word;
  if (zmsg_pop_text(message.get(), word)) {
    parsed->kind = KindOfWord(word);
    if (parsed->kind == LATTIX_MSG_UNKNOWN) LATTIX_LOG("Unknown format[%s]\n", word.c_str());
    if (parsed->kind == LATTIX_MSG_DATA) {
      zframe_t* type = zmsg_pop(message.get());
      if (type && zframe_size(type) >= std::strlen(kInternalContentType) &&
          std::memcmp(zframe_data(type), kInternalContentType, std::strlen(kInternalContentType)) == 0) {
        parsed->kind = LATTIX_MSG_INTERNAL;
        zframe_destroy(&type);
      } else if (type) {
        zmsg_prepend(message.get(), &type);
      }
    }
  }
  parsed->rest = std::move(message);
  return parsed;
}

LattixFileMsgPtr lattix_file_msg_parse(LattixMsgPtr message) {
  if (!message || !message->rest) return nullptr;
  zmsg_t* rest = message->rest.get();
  if (zmsg_size(rest) <= 5) {
    LATTIX_LOG("Invalid lattix_file_msg_parse payload size !!!!!!!!!!!!!!\n");
    return nullptr;
  }
  auto file = std::make_unique<lattix_file_msg_t>();
  if (!zmsg_pop_text(rest, file->type)) return nullptr;
  if (!zmsg_pop_text(rest, file->exchange_id)) {
    LATTIX_LOG("lattix_file_msg_parse Invalid Exchange_id !!!!!!!!!!!!!!\n");
    return nullptr;
  }
  if (!zmsg_pop_text(rest, file->path)) {
    LATTIX_LOG("lattix_file_msg_parse Invalid path !!!!!!!!!!!!!!\n");
    return nullptr;
  }
  if (!zmsg_pop_text(rest, file->hash)) {
    LATTIX_LOG("lattix_file_msg_parse Invalid hash !!!!!!!!!!!!!!\n");
    return nullptr;
  }
  std::string size;
  if (!zmsg_pop_text(rest, size)) {
    LATTIX_LOG("lattix_file_msg_parse Invalid filesize !!!!!!!!!!!!!!\n");
    return nullptr;
  }
  bool overflowed = false;
  const std::optional<uint64_t> filesize = parse_u64(size, &overflowed);
  if (!filesize) {
    LATTIX_LOG("Invalid filesize=%s/ fmag->filesize=%llu provided: %s\n", size.c_str(), 0ULL,
               overflowed ? std::strerror(ERANGE) : "> ULLONG_MAX");
    return nullptr;
  }
  file->filesize = *filesize;
  if (!zmsg_pop_text(rest, file->ip)) {
    LATTIX_LOG("lattix_file_msg_parse Invalid IP !!!!!!!!!!!!!!\n");
    return nullptr;
  }
  std::string port;
  if (!zmsg_pop_text(rest, port)) {
    LATTIX_LOG("lattix_file_msg_parse Invalid Port !!!!!!!!!!!!!!\n");
    return nullptr;
  }
  const std::optional<uint64_t> portNumber = parse_u64(port, &overflowed);
  if (!portNumber || *portNumber < kTransferPortLow || *portNumber > kTransferPortHigh) {
    LATTIX_LOG("Invalid port provided: %s\n",
               portNumber || !overflowed ? "port is not in valid range" : std::strerror(ERANGE));
    return nullptr;
  }
  file->port = int(*portNumber);
  std::string event;
  if (zmsg_pop_text(rest, event)) file->event = event;
  zmsg_pop_text(rest, file->content_hash);
  file->msg = std::move(message);
  return file;
}

ZmsgPtr lattix_file_msg_build(const lattix_file_msg_t& file) {
  ZmsgPtr message = zmsg_make();
  zmsg_add_text(message.get(), file.msg ? file.msg->channel : std::string());
  zmsg_add_text(message.get(), file.msg ? file.msg->origin : std::string());
  zmsg_add_text(message.get(), file.type);
  zmsg_add_text(message.get(), file.exchange_id);
  zmsg_add_text(message.get(), file.path);
  zmsg_add_text(message.get(), file.hash);
  zmsg_add_text(message.get(), std::to_string(file.filesize));
  zmsg_add_text(message.get(), file.ip);
  zmsg_add_text(message.get(), std::to_string(file.port));
  zmsg_add_text(message.get(), file.event.empty() ? std::string("UNKNOWN") : file.event);
  return message;
}

int send_plain(ZmsgPtr message, void* socket) { return zmsg_send_nowait(std::move(message), socket); }

}  // namespace lattix
