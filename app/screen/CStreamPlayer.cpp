#include "app/screen/CStreamPlayer.h"

#include <cstdio>

#include "app/screen/StreamSettings.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "platform/afx/WinApp.h"
#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"
#include "platform/text/Format.h"

namespace MorvaneKeldaMain {

namespace {

std::atomic<bool> g_disconnecting{false};

const wchar_t* TrueFalse(bool b) { return b ? L"TRUE" : L"FALSE"; }

// A step of the stream's end, with the local time in front.
void LogTimed(const wchar_t* method, unsigned long line, const wchar_t* text) {
  win::SYSTEMTIME t{};
  win::GetLocalTime(&t);
  _Log(1, method, line, L"[%02d:%02d:%02d.%03d]%s", int(t.wHour), int(t.wMinute), int(t.wSecond),
       int(t.wMilliseconds), text);
}

void SetDisconnecting(bool on) {
  g_disconnecting = on;
  _Log(1, L"CStreamPlayer::DisconnectRtsp", __LINE__, L"isDisconnecting = %s", TrueFalse(on));
}

}  // namespace

// What the engine's error recovery pauses and plays: the sink while it is there.
class CStreamPlayer::SinkRecovery : public IStreamRecovery {
 public:
  explicit SinkRecovery(RTSPSocket* sink) : _sink(sink) {}
  int PauseStream() override {
    std::lock_guard<std::mutex> lock(_lock);
    return _sink ? _sink->wfd_send_pause() : -1;
  }
  int PlayStream() override {
    std::lock_guard<std::mutex> lock(_lock);
    return _sink ? _sink->wfd_send_play() : -1;
  }
  // Waits for a pause or play under way. Thread: the player's.
  void Detach() {
    std::lock_guard<std::mutex> lock(_lock);
    _sink = nullptr;
  }

 private:
  std::mutex _lock;
  RTSPSocket* _sink;
};

bool CStreamPlayer::IsDisconnecting() { return g_disconnecting.load(); }

CStreamPlayer::CStreamPlayer(StreamPlayerOptions options) : _options(std::move(options)) {
  _Log(1, L"CStreamPlayer::CStreamPlayer", __LINE__, L"StreamPlayer is constructed");
}

CStreamPlayer::~CStreamPlayer() {
  _Log(1, L"CStreamPlayer::~CStreamPlayer", __LINE__, L"(+)------>");
  DeleteStream();
  if (m_hWnd) DestroyWindow();
  _Log(1, L"CStreamPlayer::~CStreamPlayer", __LINE__, L"(-)<------");
}

BOOL CStreamPlayer::CreatePlayerWindow(const wchar_t* title) {
  const wchar_t* cls = win::AfxRegisterWndClass(win::CS_DBLCLKS | win::CS_HREDRAW | win::CS_VREDRAW,
                                                win::LoadCursorW(nullptr, win::IDC_ARROW));
  return CreateEx(0, cls, title, win::WS_POPUP, 0, 0, 0, 0, nullptr, nullptr);
}

HWND CStreamPlayer::MainWindow() const {
  if (_mainWindow) return _mainWindow;
  win::CWnd* main = win::AfxGetMainWnd();
  return main ? main->GetSafeHwnd() : nullptr;
}

void CStreamPlayer::SetPhoneAddress(const CString& address) {
  std::lock_guard<std::mutex> lock(_addressLock);
  _phoneAddress = address;
}

void CStreamPlayer::SetRenderFirstFrames(bool on) {
  _renderFirstFrames = on;
  std::lock_guard<std::mutex> lock(_engineLock);
  if (_engine) _engine->Receiving().SetRenderFirstFrames(on);
}

void CStreamPlayer::DeleteStream() {
  if (_recovery) {
    _recovery->Detach();
    _recovery.reset();
  }
  // The threads that feed the engine end before it goes.
  if (_rtspSocket) {
    _rtspSocket->Close();
    _rtspSocket->SetDelegate(nullptr);
    _rtspSocket.reset();
  }
  if (_videoSocket) {
    _videoSocket->Close();
    _videoSocket->SetDelegate(nullptr);
    _videoSocket.reset();
  }
  _rawFeed.SetMediaEngine(nullptr);
  std::unique_ptr<CMediaEngine> engine;
  {
    std::lock_guard<std::mutex> lock(_engineLock);
    engine = std::move(_engine);
  }
  // The engine stops its render thread before the renderer that thread draws with goes.
  engine.reset();
  _renderer.reset();
}

bool CStreamPlayer::ConnectRtsp(bool isZEPMode, const CString& url) {
  static constexpr wchar_t kMethod[] = L"CStreamPlayer::ConnectRtsp";
  _Log(1, kMethod, __LINE__, L"========== RTSP ==========(+)");
  _shown = false;
  _framesReceived = false;
  _zepMode = isZEPMode;
  _blank = false;
  _Log(1, kMethod, __LINE__, L"ConnectRtsp ==> _setShowed: %d, m_bRTPRecv: %d, isZEPMode: %d", 0, 0,
       isZEPMode ? 1 : 0);
  _Log(1, kMethod, __LINE__, L"strUrl=%s", url.GetString());
  const std::string narrow = win::WideToUtf8(url.GetString());
  if (narrow.find("rtsp://") == std::string::npos) {
    _Log(1, kMethod, __LINE__, L"<== std::string::npos");
    _Log(1, kMethod, __LINE__, L"========== RTSP ==========(-)");
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(_engineLock);
    if (_engine)
      _Log(1, kMethod, __LINE__, L"m_pMediaEngine : %p exists, delete first",
           static_cast<void*>(_engine.get()));
  }
  DeleteStream();

  _renderer = std::make_unique<CVideoRendering>(static_cast<IVideoRenderHost*>(this), _options.rendering);
  MediaEngineOptions engineOptions = _options.engine;
  engineOptions.audioSkipBlocks = 5;
  auto engine = std::make_unique<CMediaEngine>(_renderer.get(), engineOptions);
  _renderer->SetMediaEngine(engine.get());
  engine->Receiving().SetRenderFirstFrames(_renderFirstFrames.load());
  {
    std::lock_guard<std::mutex> lock(_engineLock);
    _engine = std::move(engine);
  }

  RTSPSocketOptions rtspOptions = _options.rtsp;
  int a = 0, b = 0, c = 0, d = 0, port = 0;
  std::sscanf(narrow.c_str() + narrow.find("rtsp://"), "rtsp://%d.%d.%d.%d:%d", &a, &b, &c, &d, &port);
  const std::string address = win::FormatA("%d.%d.%d.%d", a, b, c, d);
  {
    // The owner's address of the phone goes to the input channel; the URL's stands in for it.
    std::lock_guard<std::mutex> lock(_addressLock);
    if (_phoneAddress.IsEmpty()) _phoneAddress = CString(win::Utf8ToWide(address).c_str());
  }

  if (!isZEPMode) {
    rtspOptions.gapReportPeriodMs = int(GetStreamSetting(L"WfdIdrRepeatTime", 1000));
    const int frameSkipping = int(GetStreamSetting(L"VideoFrameSkipping", 0));
    _Log(1, kMethod, __LINE__, L"dwRegWfdIdrRepeatTime: %d", rtspOptions.gapReportPeriodMs);
    _Log(1, kMethod, __LINE__, L"dwRegVideoFrameSkipping: %d", frameSkipping);
    _rtspSocket = std::make_unique<RTSPSocket>(rtspOptions);
    _rtspSocket->SetDelegate(this);
    _rtspSocket->SetFrameRateControl(frameSkipping);
    _recovery = std::make_shared<SinkRecovery>(_rtspSocket.get());
    {
      std::lock_guard<std::mutex> lock(_engineLock);
      _engine->SetRecoveryTarget(_recovery);
    }
    _Log(1, kMethod, __LINE__, L"Try to connect RTSP socket ==========> ");
    const int ret = _rtspSocket->Connect(address.c_str(), port);
    if (ret < 0) {
      _Log(1, kMethod, __LINE__, L"<== m_rtspSocket->Connect, ret: %d", ret);
      _Log(1, kMethod, __LINE__, L"========== RTSP ==========(-)");
      return false;
    }
  } else {
    // The sink of this mode stays unconnected; the stream comes over the video socket.
    _rtspSocket = std::make_unique<RTSPSocket>(rtspOptions);
    _rtspSocket->SetDelegate(this);
    StartReceiveVideo(address.c_str(), port);
  }
  _connected = true;
  _Log(1, kMethod, __LINE__, L"========== RTSP ==========(-)");
  return true;
}

int CStreamPlayer::StartReceiveVideo(const char* address, int port) {
  if (_videoSocket) {
    _videoSocket->Close();
    _videoSocket->SetDelegate(nullptr);
  }
  _videoSocket = std::make_unique<SReceiveVideoSocket>(_options.video);
  {
    std::lock_guard<std::mutex> lock(_engineLock);
    _rawFeed.SetMediaEngine(_engine.get());
  }
  _videoSocket->SetDelegate(this);
  const int ret = _videoSocket->Connect(address, port);
  if (ret < 0)
    _Log(1, L"CStreamPlayer::StartReceiveVideo", __LINE__, L"<== m_pRcvVideoSocket->Connect, ret: %d", ret);
  return ret;
}

void CStreamPlayer::DisconnectRtsp() {
  static constexpr wchar_t kMethod[] = L"CStreamPlayer::DisconnectRtsp";
  std::lock_guard<std::mutex> guard(_lock);
  _Log(1, kMethod, __LINE__, L"(+)====>");
  if (!_connected) {
    _Log(1, kMethod, __LINE__, L"RtspSocket is disconnected already");
    _Log(1, kMethod, __LINE__, L"isDisconnecting = %s , _isRSTPConnected = %s", TrueFalse(g_disconnecting),
         TrueFalse(_connected));
    return;
  }
  SetDisconnecting(true);
  if (_zepMode) {
    if (!_videoSocket) {
      _Log(1, kMethod, __LINE__, L"<== m_pRcvVideoSocket & m_pRcvAudioSocket: NULL");
      SetDisconnecting(false);
      return;
    }
    LogTimed(kMethod, __LINE__, L"[ZEP] ================= Close VideoSocket =================");
    _videoSocket->Close();
    LogTimed(kMethod, __LINE__, L"[ZEP] ================= Complete Close VideoSocket =================");
    _videoSocket->SetDelegate(nullptr);
    _videoSocket.reset();
  } else {
    if (!_rtspSocket) {
      _Log(1, kMethod, __LINE__, L"<== m_rtspSocket: NULL");
      SetDisconnecting(false);
      return;
    }
    if (IUibcManagerDelegate* uibc = _uibc.load()) uibc->UibcManager_ConnectionDisabled();
    LogTimed(kMethod, __LINE__, L"[WFD] ================= TEARDOWN RTSPSocket =================");
    _rtspSocket->wfd_send_teardown();
    _sendTeardown = true;
    LogTimed(kMethod, __LINE__, L"[WFD] ================= Complete TEARDOWN RTSPSocket =================");
    LogTimed(kMethod, __LINE__, L"[WFD] ================= CLOSE RTSPSocket =================");
    _rtspSocket->Close();
    LogTimed(kMethod, __LINE__, L"[WFD] ================= Complete CLOSE RTSPSocket =================");
    _rtspSocket->SetDelegate(nullptr);
    if (_recovery) _recovery->Detach();
    _rtspSocket.reset();
    _Log(1, kMethod, __LINE__, L"m_rtspSocket: %p", static_cast<void*>(nullptr));
  }
  DeleteStream();
  SetDisconnecting(false);
  _connected = false;
  _Log(1, kMethod, __LINE__, L"isDisconnecting = %s , _isRSTPConnected = %s", TrueFalse(g_disconnecting),
       TrueFalse(_connected));
}

void CStreamPlayer::ShowDisplay(bool show) {
  if (show == _shown.load()) return;
  if (show) {
    _Log(1, L"CStreamPlayer::ShowDisplay", __LINE__, L"ShowDisplay _setShowed = TRUE");
    _frameCount = 0;
    _shown = true;
    SetWindowPos(nullptr, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_SHOWWINDOW);
    Invalidate();
  } else {
    _Log(1, L"CStreamPlayer::ShowDisplay", __LINE__, L"ShowDisplay _setShowed = FALSE");
    _shown = false;
    SetWindowPos(nullptr, 0, 0, 0, 0,
                 win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_HIDEWINDOW);
  }
}

void CStreamPlayer::SendWFDCmd(int command) {
  _Log(1, L"CStreamPlayer::SendWFDCmd", __LINE__,
       L"[WFD Pause&Play] SendWFDCmd = %d, m_bSendTeardown = %d, m_bRTPRecv = %d", command,
       int(_sendTeardown.load()), int(_framesReceived.load()));
  if (!_pauseResumeEnabled || _sendTeardown || !_framesReceived || !_rtspSocket) return;
  if (command == 0) _rtspSocket->wfd_send_pause();
  if (command == 1) _rtspSocket->wfd_send_play();
}

bool CStreamPlayer::Capture(int& width, int& height, std::vector<uint8_t>& bgr) {
  bool ok = false;
  if (_renderer && (_zepMode || _setupAnswered) && _renderer->Mode() != RENDER_MODE_DIRECT3D)
    ok = _renderer->CaptureRenderData(width, height, bgr);
  _Log(1, L"CStreamPlayer::Capture", __LINE__, L"returns 0x%08X. (width = %d / height = %d)",
       unsigned(ok ? 1 : 0), ok ? width : 0, ok ? height : 0);
  return ok;
}

void CStreamPlayer::ResizeRenderer() {
  if (_renderer) _renderer->Resize();
}

void CStreamPlayer::GetVideoSize(int& width, int& height) {
  {
    std::lock_guard<std::mutex> lock(_engineLock);
    if (_engine) {
      int w = 0, h = 0;
      _engine->GetVideoSize(w, h);
      if (w > 0 && h > 0) {
        std::lock_guard<std::mutex> sizeLock(_sizeLock);
        _videoWidth = w;
        _videoHeight = h;
      }
    }
  }
  std::lock_guard<std::mutex> sizeLock(_sizeLock);
  width = _videoWidth;
  height = _videoHeight;
}

void CStreamPlayer::FrameNotification(CMediaEngine* engine) {
  _framesReceived = true;
  if (!_shown) return;
  // The picture counts as on the screen with the second drawn frame of a raw stream (the
  // count then stays at 3) and the fourth of a Wi-Fi Display stream (then 4).
  const int reportingFrame = _zepMode ? 2 : 4;
  const int reportedCount = _zepMode ? 3 : 4;
  int count = _frameCount.load();
  int next = 0;
  do {
    if (count >= reportedCount) return;
    next = count + 1 == reportingFrame ? reportedCount : count + 1;
  } while (!_frameCount.compare_exchange_weak(count, next));
  if (count + 1 != reportingFrame) return;
  if (!_zepMode && engine) engine->SetFirstFrameRendered();
  if (IStreamPlayerDelegate* d = _delegate.load()) d->StreamPlayer_FirstFrameRendered(this);
}

void CStreamPlayer::RendererFailed(int reason) {
  // Posted: the UI thread may be waiting for this render thread to end.
  if (HWND main = MainWindow()) win::PostMessageW(main, STREAM_PLAYER_RENDERER_FAILED, 0, LPARAM(reason));
}

int CStreamPlayer::WeakThreshold() const {
  return _options.weakThreshold >= 0 ? _options.weakThreshold : int(EnvironVar::GetSetWFDWeakThreshold());
}

// ---- the sink's reports ----------------------------------------------------------------

void CStreamPlayer::ConnectUIBC(RTSPSocket*, UibcCapabilityInfo* info) {
  const int port = info ? info->uibcPort : 0;
  CString address;
  {
    std::lock_guard<std::mutex> lock(_addressLock);
    address = _phoneAddress;
  }
  _Log(1, L"CStreamPlayer::ConnectUIBC", __LINE__, L"Connect to %s:%d", address.GetString(), port);
  _sendTeardown = false;
  if (IUibcManagerDelegate* uibc = _uibc.load())
    uibc->UibcManager_ConnectionEnabled(address.GetString(), port);
}

void CStreamPlayer::RTSP_ConnectionWeak(RTSPSocket* sink) {
  if (!sink) return;
  const int lost = sink->GetFractionLost();
  _Log(1, L"CStreamPlayer::RTSP_ConnectionWeak", __LINE__,
       L"[WFD_WEAK] RTCP Receiver Report Fraction lost : [%d]", lost);
  SUtil::PrintCpuUsage();
  SUtil::PrintRamUsage();
  SUtil::PrintWifiRssi();
  ++_weakReportCount;
  if (lost > WeakThreshold()) {
    // Only logged: nothing is shown to the user.
    ++_weakCount;
    _Log(1, L"CStreamPlayer::RTSP_ConnectionWeak", __LINE__, L"WEAK Pop-up count : %d", 1);
  }
}

void CStreamPlayer::RTSP_SetupResponseReceived(RTSPSocket*, WfdSessionInfo* info) {
  _setupAnswered = true;
  if (info && info->videoWidth > 0 && info->videoHeight > 0) {
    std::lock_guard<std::mutex> lock(_engineLock);
    if (_engine) _engine->SetSinkVideoSize(info->videoWidth, info->videoHeight);
  }
}

void CStreamPlayer::RTSP_DataReceived(RTSPSocket*, const unsigned char* data, int length) {
  std::lock_guard<std::mutex> lock(_engineLock);
  if (_engine) _engine->Receiving().PreTS_PacketDetection(data, length);
}

void CStreamPlayer::RTSP_PauseResumeResponseRecieved(RTSPSocket*, bool isPause) {
  if (IStreamPlayerDelegate* d = _delegate.load()) d->StreamPlayer_PauseResumeResponseRecieved(this, isPause);
}

void CStreamPlayer::RTSP_TearDownRecieved(RTSPSocket*) {
  _Log(1, L"CStreamPlayer::RTSP_TearDownRecieved", __LINE__, L"Calling ClosePSS as RTSP TearDown received");
  if (IStreamPlayerDelegate* d = _delegate.load()) d->StreamPlayer_ClosePSS(this);
}

void CStreamPlayer::ReceiveVideo_VideoPacket(const unsigned char* data, int length) {
  _rawFeed.ReceiveVideo_VideoPacket(data, length);
}

void CStreamPlayer::ReceiveVideo_ResponsePacket(const unsigned char* data, int length) {
  _rawFeed.ReceiveVideo_ResponsePacket(data, length);
}

// ---- the window ------------------------------------------------------------------------

BOOL CStreamPlayer::PreTranslateMessage(MSG* msg) {
  if (msg->hwnd == m_hWnd && (msg->message == win::WM_LBUTTONDOWN || msg->message == win::WM_RBUTTONDOWN ||
                              msg->message == win::WM_MBUTTONDOWN))
    if (IStreamPlayerDelegate* d = _delegate.load()) d->StreamPlayer_Focused(this);
  return CWnd::PreTranslateMessage(msg);
}

void CStreamPlayer::OnSize(UINT type) {
  switch (type) {
    case win::SIZE_MINIMIZED:
      _minimized = true;
      if (_windowControl) _windowControl->WindowControl_MinimizeWindow();
      break;
    case win::SIZE_MAXIMIZED:
      if (_windowControl) _windowControl->WindowControl_MaximizeWindow();
      break;
    case win::SIZE_RESTORED:
      if (_startingUp) {
        _startingUp = false;
      } else if (_minimized) {
        _minimized = false;
        if (_windowControl) _windowControl->WindowControl_RestoreWindow();
      }
      break;
    default:
      break;
  }
}

void CStreamPlayer::OnWindowPosChanged(const win::WINDOWPOS* pos) {
  if (!pos) return;
  if (_transformReporting && _windowControl) {
    RECT rect{};
    GetWindowRect(&rect);
    _windowControl->WindowControl_OnWindowTransform(rect);
  }
  const UINT still = win::SWP_NOSIZE | win::SWP_NOMOVE | win::SWP_NOZORDER;
  const bool changed = (pos->flags & still) != still || (pos->flags & win::SWP_SHOWWINDOW);
  const bool onScreen = pos->x > -10001 && pos->y > -10001;
  const bool reported = _frameCount.load() > (_zepMode ? 2 : 3);  // the first frame was reported
  CMediaEngine* engine = nullptr;
  {
    std::lock_guard<std::mutex> lock(_engineLock);
    engine = _engine.get();
  }
  if (!changed || !onScreen || !_shown || !reported || !engine) return;
  const bool showing = (pos->flags & win::SWP_SHOWWINDOW) != 0;
  if ((pos->cx != _lastLayoutSize.cx || pos->cy != _lastLayoutSize.cy) || showing) {
    ResizeRenderer();
    FrameNotification(engine);
  }
  _lastLayoutSize = SIZE{pos->cx, pos->cy};
}

LRESULT CStreamPlayer::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case win::WM_CREATE:
      // The OpenGL pixel format of the window belongs to an OpenGL back end, which this
      // platform does not have; software drawing needs none.
      break;
    case win::WM_CLOSE:
      // The window stays; the main window decides.
      if (_windowControl) _windowControl->WindowControl_CloseWindow();
      return 0;
    case win::WM_DESTROY:
      DeleteStream();
      break;
    case win::WM_ERASEBKGND:
      return 1;
    case win::WM_SHOWWINDOW:
      _Log(1, L"CStreamPlayer::OnShowWindow", __LINE__, L"[%s(+)] bShow : %d, nStatus : %d",
           L"CStreamPlayer::OnShowWindow", int(wParam), int(lParam));
      if (!wParam)
        win::SetWindowPos(m_hWnd, nullptr, -33333, -33333, 0, 0,
                          win::SWP_NOZORDER | win::SWP_NOACTIVATE | win::SWP_HIDEWINDOW);
      break;
    case win::WM_TIMER:
      if (wParam == kStreamPlayerTimer) {
        KillTimer(kStreamPlayerTimer);
        if (HWND main = MainWindow()) win::PostMessageW(main, STREAM_PLAYER_TIMER_FIRED, 0, 0);
        if (IStreamPlayerDelegate* d = _delegate.load()) d->StreamPlayer_Timer(this);
        return 0;
      }
      break;
    case win::WM_SIZE:
      OnSize(UINT(wParam));
      break;
    case win::WM_WINDOWPOSCHANGED:
      OnWindowPosChanged(reinterpret_cast<const win::WINDOWPOS*>(lParam));
      break;
    case STREAM_PLAYER_RESTORE_OUT:
      if (lParam == 1) {
        _Log(1, L"CStreamPlayer::OnRestoreOut", __LINE__, L"[%s](+)", L"CStreamPlayer::OnRestoreOut");
        if (_windowControl) _windowControl->WindowControl_RestoreWindowOut();
      }
      return 0;
    default:
      break;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

}  // namespace MorvaneKeldaMain
