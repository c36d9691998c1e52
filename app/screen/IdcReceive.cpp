// The receive path of the inter-device command channel: unwrapping, splitting and the
// dispatch of the phone's commands to the event delegate.
#include <cstring>
#include <thread>

#include "app/screen/CInterDevicesCommand.h"
#include "corvex/Log.h"
#include "corvex/SCryptoPPOperator.h"

namespace {

constexpr const wchar_t* kFn = L"CInterDevicesCommand::OnReceive";

// A handler asked for a piece the command does not carry.
struct MissingPiece {};

bool IsPieceEnd(wchar_t c) { return c == L'&' || c == L'%'; }

std::wstring StripPiece(const std::wstring& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsPieceEnd(text[begin])) ++begin;
  while (end > begin && IsPieceEnd(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

int Number(const std::wstring& text) {
  const long value = std::wcstol(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int(value);
}

}  // namespace

struct CInterDevicesCommand::Received {
  std::wstring fields[5];
  std::wstring param;
  std::vector<std::wstring> pieces;
  int mainCmd = CMD_MAIN_UNKNOWN;
  int subCmd = CMD_SUB_UNKNOWN;
  int cmdType = CMD_TYPE_UNKNOWN;

  const std::wstring& Piece(size_t index) const {
    if (index >= pieces.size()) throw MissingPiece{};
    return pieces[index];
  }
};

int CInterDevicesCommand::_OnReceiveClientConn(void* owner, const char* frame) {
  auto* idc = static_cast<CInterDevicesCommand*>(owner);
  if (!idc || !frame) return -1;
  _Log(1, L"CInterDevicesCommand::_OnReceiveClientConn", __LINE__, L"[%s]+ , port = %d",
       L"CInterDevicesCommand::_OnReceiveClientConn", idc->_phonePort.load());
  idc->OnReceive(frame);
  return 0;
}

void CInterDevicesCommand::OnReceive(const char* frame) {
  _Log(1, kFn, __LINE__, L"[%s] -->", kFn);
  const size_t length = size_t(uint8_t(frame[0])) << 8 | uint8_t(frame[1]);
  const std::string payload(frame + 2, length);
  std::string text;
  // Only an ALIVE command travels in clear; anything else that does not decrypt is not
  // the phone's.
  if (IsClearPayload(payload)) {
    text = "00" + payload;
  } else {
    SCryptoPPOperator& cipher = SCryptoPPOperator::GetInstance();
    const std::string bytes = cipher.Base64Decode(payload);
    text = cipher.AESDec(reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size());
    if (text.empty()) {
      // A frame that does not decrypt (its padding included) is dropped without a word of it.
      _Log(1, kFn, __LINE__, L"[%s] Invalid message received <-|-", kFn);
      return;
    }
  }
  text = text.substr(0, std::strlen(text.c_str()));
  const std::wstring wide = FromUtf8(text);
  _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"[%s] Buffer=%s", kFn, wide.c_str());

  Received command;
  size_t at = 0;
  int words = 0;
  for (; words < 5; ++words) {
    const size_t blank = wide.find(L' ', at);
    if (blank == std::wstring::npos) {
      command.fields[words] = wide.substr(at);
      ++words;
      at = std::wstring::npos;
      break;
    }
    command.fields[words] = wide.substr(at, blank - at);
    at = blank + 1;
  }
  if (at != std::wstring::npos && words == 5) command.param = wide.substr(at);
  if (words < 4) {
    _Log(3, kFn, __LINE__, L"[%s] Not Enough Message Argument", kFn);
    return;
  }
  command.mainCmd = GetIndex(command.fields[2], IdcMainCmdString.data(), IDC_MAIN_CMD_COUNT);
  command.subCmd = GetIndex(command.fields[3], IdcSubCmdString.data(), IDC_SUB_CMD_COUNT);
  command.cmdType = GetIndex(command.fields[4], IdcCmdTypeString.data(), IDC_CMD_TYPE_COUNT);
  for (size_t begin = 0;;) {
    const size_t slash = command.param.find(L'/', begin);
    command.pieces.push_back(StripPiece(command.param.substr(begin, slash - begin)));
    if (slash == std::wstring::npos) break;
    begin = slash + 1;
  }
  if (command.mainCmd >= IDC_MAIN_CMD_COUNT || command.subCmd >= IDC_SUB_CMD_COUNT ||
      command.cmdType >= IDC_CMD_TYPE_COUNT) {
    _Log(3, kFn, __LINE__, L"[%s] Invalid message received <-|-", kFn);
    return;
  }
  _Log(1 | LOG_PRIVATE, kFn, __LINE__,
       L"[MorvaneKelda Connection] Receive IDC Message MainCmd = %s(%d), SubCmd = %s(%d), CmdType = %s(%d), "
       L"Param = %s",
       command.fields[2].c_str(), command.mainCmd, command.fields[3].c_str(), command.subCmd,
       command.fields[4].c_str(), command.cmdType, command.param.c_str());
  try {
    Dispatch(command);
  } catch (const MissingPiece&) {
    _Log(3, kFn, __LINE__, L"[%s] Invalid Argument Exception occured", kFn);
    return;
  }
  _Log(1, kFn, __LINE__, L"[%s] <--", kFn);
}

void CInterDevicesCommand::StartCommandClient() {
  std::wstring ip;
  {
    std::lock_guard<std::mutex> lock(_textLock);
    ip = _clientIp;
  }
  _idcClient.Start(ip.c_str(), _phoneIdcServerPort);
}

void CInterDevicesCommand::HandleConnectResponse(const Received& c) {
  {
    std::lock_guard<std::mutex> lock(_connLock);
    _connSet = true;
  }
  _connChanged.notify_all();
  _phoneIdcServerPort = Number(c.Piece(0));
  const std::wstring piece2 = c.Piece(2), piece4 = c.Piece(4), piece5 = c.Piece(5), piece7 = c.Piece(7);
  const std::wstring piece8 = c.pieces.size() == 9 ? c.pieces[8] : std::wstring();
  {
    std::lock_guard<std::mutex> lock(_textLock);
    _responseTexts[0] = piece2;
    _responseTexts[1] = piece4;
    _responseTexts[2] = piece5;
    _responseTexts[3] = piece7;
    _responseTexts[4] = piece8;
  }
  if (_eventDelegate)
    _eventDelegate->IdcEvent_RspConnReceived(this, piece4, piece5, piece7, _phoneIdcServerPort, piece2, piece8);
  StartTimer();
  StartCommandClient();
}

void CInterDevicesCommand::Dispatch(const Received& c) {
  IIdcEventDelegate* const d = _eventDelegate;
  if (c.subCmd == CMD_SUB_FOLDER_TRANSFER) {
    _folderTransferSupported = 1;
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] PC_PHONE_FT_SUPPORTED");
    // No other row takes this sub-command.
    return;
  }
  switch (c.cmdType) {
    case CMD_TYPE_EVENT:
      switch (c.mainCmd) {
        case CMD_MAIN_FILE_SHR:
          if (!d) return;
          if (c.subCmd == CMD_SUB_OFFICE_FILE_SHR)
            d->IdcEvent_EvtTaskShrReceived(this, CMD_SUB_OFFICE_FILE_SHR, c.param);
          else
            d->IdcEvent_EvtFileShrReceived(this, c.param);
          return;
        case CMD_MAIN_MEDIA_SHR: {
          const size_t http = c.param.find(L"http");
          if (d) d->IdcEvent_EvtMediaShrReceived(this, http == std::wstring::npos ? c.param : c.param.substr(http));
          return;
        }
        case CMD_MAIN_EVENT_SHR:
          if (d) d->IdcEvent_EvtEventShrReceived(this, c.subCmd, c.param);
          return;
        case CMD_MAIN_SKIN_ACT:
          switch (c.subCmd) {
            case CMD_SUB_ADD_IDC_RESPONSE: {
              const int port = Number(c.Piece(1));
              _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] CMD_SUB_ADD_IDC_RESPONSE received. %d", port);
              _phoneIdcServerPort = port;
              const int value = Number(c.Piece(2));
              if (d) d->IdcEvent_EvtAddIdcReceived(this, port, value);
              StartTimer();
              StartCommandClient();
              return;
            }
            case CMD_SUB_URL_SHARE:
              if (d) d->IdcEvent_EvtURLShareReceived(this, c.param);
              return;
            case CMD_SUB_DRAG_COUNT:
              if (d) d->IdcEvent_EvtDragCountReceived(this, Number(c.param));
              return;
            case CMD_SUB_DEFAULT_FILETRANSFER_COUNT:
              if (d) d->IdcEvent_EvtDefaultDownloadCountReceived(this, Number(c.param));
              return;
            case CMD_SUB_DRAG_START:
              // The drag waits for the user; the socket's thread may not.
              if (d) {
                const int count = Number(c.param);
                std::lock_guard<std::mutex> lock(_threadLock);
                _dragThreads.emplace_back([d, self = this, count] { d->IdcEvent_EvtDragStartReceived(self, count); });
              }
              return;
            case CMD_SUB_DRAG_BLOCK:
              if (d) {
                std::lock_guard<std::mutex> lock(_threadLock);
                _dragThreads.emplace_back([d, self = this] { d->IdcEvent_EvtDragBlockReceived(self); });
              }
              return;
            case CMD_SUB_CLIPBOARD_FILE_COUNT:
              if (d) d->IdcEvent_EvtClipboardFileCopyCountReceived(this, Number(c.param));
              return;
            case CMD_SUB_CLIPBOARD_COPY_START:
              if (d) d->IdcEvent_EvtClipboardFileCopyStartReceived(this);
              return;
            case CMD_SUB_CHANGE_RESOLUTION:
              if (d) d->IdcEvent_EvtPSSResolutionChanged(this);
              return;
            default:
              return;
          }
        case CMD_MAIN_TASK_SHR:
          if (d && (c.subCmd == CMD_SUB_OFFICE_NOTI_STATE || c.subCmd == CMD_SUB_OFFICE_SHR_START ||
                    c.subCmd == CMD_SUB_OFFICE_SHR_INFO))
            d->IdcEvent_EvtTaskShrReceived(this, c.subCmd, c.param);
          return;
        default:
          break;
      }
      // Every other main command.
      switch (c.subCmd) {
        case CMD_SUB_DUETTO_DISCONN:
          _folderTransferSupported = 0;
          if (d) d->IdcEvent_EvtDisconnReceived(this);
          return;
        case CMD_SUB_SRC_STATE_CHANGE:
          if (d) d->IdcEvent_EvtSrcStateChangedReceived(this, Number(c.param));
          return;
        case CMD_SUB_SCR_SHR_ENABLED:
          _stopped = false;
          if (d) {
            _enabled = true;
            d->IdcEvent_EvtScrShrEnabledReceived(this, c.param);
          }
          return;
        case CMD_SUB_SCR_SHR_DISABLED:
          if (d) {
            _enabled = false;
            d->IdcEvent_EvtScrShrDisabledReceived(this);
          }
          return;
        case CMD_SUB_DISABLE_INSTANCEHOTSPOT:
          if (d) d->IdcEvent_DisabledHotspotReceived(this);
          return;
        case CMD_SUB_MOUSE_ICON_CHANGE:
          if (c.mainCmd == CMD_MAIN_MOUSE_CONTROL) {
            _Log(1, kFn, __LINE__, L"[MorvaneKelda Event] CMD_MAIN_MOUSE_CONTROL");
            _Log(1, kFn, __LINE__, L"[MorvaneKelda Event] CMD_SUB_MOUSE_ICON_CHANGE");
            const int icon = Number(c.Piece(0));
            _Log(1, kFn, __LINE__, L"[MorvaneKelda Event] Recieved Icon Pointer = %d", icon);
            if (d) d->IdcEvent_UpdateMouseIcon(this, icon);
          }
          return;
        default:
          return;
      }
    case CMD_TYPE_REQUEST:
      if (c.mainCmd == CMD_MAIN_START_STREAMING && c.subCmd == CMD_SUB_KOV_DESKTOPMODE_STATE) {
        _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] CMD_MAIN_START_STREAMING");
        const int visibility = Number(c.Piece(0));
        if (d) d->IdcEvent_UpdatePSSVisibility(this, visibility);
      } else if (c.mainCmd == CMD_MAIN_SKIN_ACT && c.subCmd == CMD_SUB_PAUSE_RESUME_WFD_REQUEST) {
        const bool paused = c.Piece(0) == L"true";
        if (d) d->IdcEvent_EvtWFDPaused(this, paused);
      }
      return;
    case CMD_TYPE_RESPONSE:
      if (c.subCmd == CMD_SUB_DUETTO_CONN) {
        HandleConnectResponse(c);
      } else if (c.mainCmd == CMD_MAIN_SKIN_ACT && c.subCmd == CMD_SUB_PAUSE_RESUME_WFD_REQUEST) {
        if (c.Piece(0) != L"true" && d) d->IdcEvent_EvtWFDPaused(this, false);
      }
      return;
    default:
      return;
  }
}
