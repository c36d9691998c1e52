#include "notify/NotifyFromNative.h"

#include <cstring>

#include "MorvaneKeldaAPIManager.h"
#include "framework/FrameworkLog.h"
#include "framework/LinkResult.h"
#include "packet/LinkPacket.h"
#include "platform/text/Convert.h"

namespace MorvaneKeldaNamespace {

namespace {

LinkEvent* recordOf(win::WPARAM wParam) { return reinterpret_cast<LinkEvent*>(wParam); }

// A UTF-8 text of the link as the host's string; nothing when there is none or it is not UTF-8.
std::optional<CString> hostText(const char* text, size_t length) {
  if (!text || length == 0) return std::nullopt;
  const std::string_view bytes(text, length);
  const std::wstring wide = win::Utf8ToWide(bytes);
  if (win::WideToUtf8(wide) != bytes) return std::nullopt;
  return CString(wide.c_str());
}

// The texts of slots 0 to 4 are in the system code page, which is UTF-8 here too.
CString codePageText(const LinkEvent& event) {
  return event.hasText()
             ? CString(win::AnsiToWide(std::string_view(event.text.data(), size_t(event.length))).c_str())
             : CString();
}

int be32(const char* bytes) {
  return int(uint32_t(uint8_t(bytes[0])) << 24 | uint32_t(uint8_t(bytes[1])) << 16 |
             uint32_t(uint8_t(bytes[2])) << 8 | uint8_t(bytes[3]));
}

}  // namespace

std::atomic<bool> NotifyFromNative::s_fileTransferSupported{false};

NotifyFromNative::NotifyFromNative()
    : _thread(
          kEventMessage, kQuitMessage,
          [this](win::UINT, win::WPARAM wParam) {
            std::unique_ptr<LinkEvent> event(recordOf(wParam));
            if (_listener.load()) notify(*event);
          },
          [](win::UINT, win::WPARAM wParam) { delete recordOf(wParam); }) {}

NotifyFromNative::~NotifyFromNative() {
  _listener = nullptr;
  _thread.stop(kStopWaitMs);
}

int NotifyFromNative::post(int code, int first, int second, const char* text, int length, int reserved,
                           const char* secondText) {
  auto event = std::make_unique<LinkEvent>();
  event->code = code;
  event->first = first;
  event->second = second;
  event->reserved = reserved;
  if (text) {
    const size_t count = length > 0 ? size_t(length) : std::strlen(text);
    if (count > 0) {
      event->text.assign(text, text + count);
      event->text.push_back('\0');
      event->length = int(count);
    }
  }
  if (secondText && *secondText) event->secondText = std::string(secondText);
  {
    std::lock_guard<std::mutex> lock(_targetLock);
    if (_target) return _target->postEvent(std::move(event)) ? 0 : -1;
  }
  LinkEvent* record = event.release();
  if (_thread.post(kEventMessage, reinterpret_cast<win::WPARAM>(record))) return 0;
  delete record;
  return -1;
}

void NotifyFromNative::setTarget(LinkEventTarget* target) {
  std::lock_guard<std::mutex> lock(_targetLock);
  _target = target;
}

void NotifyFromNative::setListener(IMorvaneKeldaEventListener* listener) {
  _listener = listener;
  if (listener)
    _thread.start();
  else
    _thread.stop(kStopWaitMs);
}

bool NotifyFromNative::queryFileReceiveOption() {
  IMorvaneKeldaEventListener* listener = _listener;
  return listener ? listener->queryFileReceiveOption() : true;
}

void NotifyFromNative::notify(LinkEvent& event) {
  IMorvaneKeldaEventListener* host = _listener;
  if (!host) return;
  const int64_t wide = event.wide();
  switch (event.code) {
    case DUETTO_CONNECTED:
      host->onConnected(event.first, codePageText(event));
      return;
    case DUETTO_CONNECT_FAILED:
      host->onConnectFailed(event.first, codePageText(event));
      return;
    case DUETTO_DISCONNECTED:
      host->onDisconnected(event.first, codePageText(event));
      return;
    case DUETTO_CONNECTION_INTERRUPTED:
      host->onConnectionInterrupted(event.first, codePageText(event));
      return;
    case DUETTO_DISCONNECT_COMPLETED_FROM_PC:
      host->onDisconnectCompletedFromPC(event.first, codePageText(event));
      return;
    case DUETTO_COMMON_REQUEST_RECEIVED:
      host->onReceiveCommonRequest(event.first, event.textData(), event.second);
      return;
    case DUETTO_COMMON_RESPONSE_RECEIVED:
      host->onReceiveCommonResponse(event.first, event.textData(), event.second);
      if (event.hasText() &&
          std::string_view(event.text.data(), size_t(event.length)).find("KMS_FT_SUPPORTED") !=
              std::string_view::npos)
        setFileTransferSupported();
      return;
    case DUETTO_CLIPBOARD_RECEIVED:
      host->onReceiveClipBoard(event.textData(), event.first);
      return;
    case DUETTO_ERROR:
      host->onError(event.first, event.textData());
      return;
    case DUETTO_RESOLUTION_RECEIVED:
      if (event.length >= int(sizeof(ResolutionPayload)))
        host->onReceiveDisplayResolution(int(int8_t(event.text[0])), be32(&event.text[1]),
                                         be32(&event.text[5]));
      return;
    default:
      break;
  }
  const bool fileEvent =
      event.code >= DUETTO_FILE_RECEIVE_START && event.code <= DUETTO_FILE_SEND_CANCELED_WITHOUT_NOTICE;
  if (event.code != DUETTO_DEVICE_NAME_RECEIVED && event.code != DUETTO_FILE_DATA_RECEIVED && !fileEvent)
    return;
  // These carry UTF-8 names: an event without one, or with one that is not UTF-8, is dropped.
  std::optional<CString> text;
  if (event.code == DUETTO_FILE_DATA_RECEIVED) {
    if (event.secondText) text = hostText(event.secondText->data(), event.secondText->size());
  } else {
    text = hostText(event.textData(), size_t(event.length));
  }
  if (!text) {
    LINK_LOG_ERROR("cannot convert string from utf8 to unicode");
    return;
  }
  const CString second =
      event.secondText ? hostText(event.secondText->data(), event.secondText->size()).value_or(CString())
                       : CString();
  switch (event.code) {
    case DUETTO_DEVICE_NAME_RECEIVED:
      host->onReceiveDeviceName(*text);
      break;
    case DUETTO_FILE_DATA_RECEIVED:
      host->onReceiveFileTransmissionData(*text, event.textData(), event.length, int64_t(event.reserved));
      break;
    case DUETTO_FILE_SEND_START:
      host->onSendFileTransmissionStart(*text, wide);
      break;
    case DUETTO_FILE_SEND_STATUS:
      host->onSendFileTransmissionStatus(*text, wide);
      break;
    case DUETTO_FILE_SEND_SUCCESS:
      host->onSendFileTransmissionSuccess(*text, wide);
      break;
    case DUETTO_FILE_RECEIVE_CANCELED:
    case DUETTO_FILE_SEND_CANCELED:
      host->onSendFileTransmissionCanceled(*text, -1);
      break;
    case DUETTO_FILE_SEND_CANCELED_WITHOUT_NOTICE:
      host->onSendFileTransmissionCanceled(*text, LINK_CANCELLED_WITHOUT_NOTICE);
      break;
    case DUETTO_FILE_RECEIVE_START:
      host->onReceiveFileTransmissionStart(*text, second, wide);
      break;
    case DUETTO_FILE_RECEIVE_STATUS:
      host->onReceiveFileTransmissionStatus(*text, second, wide);
      break;
    case DUETTO_FILE_RECEIVE_SUCCESS:
      host->onReceiveFileTransmissionSuccess(*text, second, wide);
      break;
    case DUETTO_FILE_RECEIVE_CANCELED_BY_PHONE:
      host->onReceiveFileTransmissionCanceled(*text, second);
      break;
    case DUETTO_FILE_SEND_FAILED:
      host->onSendingFileTransmissionFailed(*text, event.second);
      break;
    case DUETTO_FILE_RECEIVE_FAILED:
      host->onReceivingFileTransmissionFailed();
      break;
    default:
      break;
  }
}

}  // namespace MorvaneKeldaNamespace
