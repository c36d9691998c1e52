// The window in which the phone's screen is shown and the object that runs one phone-screen
// stream. The application creates it once and keeps it; the display panel connects the stream,
// shows and hides the window, resizes and captures the picture, and hears back through
// IStreamPlayerDelegate.
//
// A stream comes in one of two modes: Wi-Fi Display, where the player owns an RTSP sink whose
// RTP payload (an MPEG transport stream) goes into the media engine, and the ZEP mode, where
// the framed video socket delivers raw H.264. In both the media engine decodes and the video
// renderer draws into this window, reporting each drawn picture back (the frame notification).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/screen/IStreamPlayerDelegate.h"
#include "app/screen/RTSPSocket.h"
#include "app/screen/SReceiveVideoSocket.h"
#include "app/screen/media/CMediaEngine.h"
#include "app/screen/media/RawVideoFeed.h"
#include "app/screen/render/CVideoRendering.h"
#include "platform/afx/Wnd.h"
#include "platform/text/CString.h"

namespace MorvaneKeldaMain {

// Messages of the player's window and to the main window.
enum StreamPlayerMessage : UINT {
  STREAM_PLAYER_RESTORE_OUT = 2030,      // WM_USER+1006; lParam 1: WindowControl_RestoreWindowOut
  STREAM_PLAYER_TIMER_FIRED = 1227,      // WM_USER+203, to the main window when timer 2 fires
  STREAM_PLAYER_RENDERER_FAILED = 1728,  // WM_USER+704, lParam a RendererFailure
};
constexpr UINT_PTR kStreamPlayerTimer = 2;

// What a player is built on; a test gives short waits, port 0 and its renderers.
struct StreamPlayerOptions {
  RTSPSocketOptions rtsp;
  ReceiveVideoSocketOptions video;
  MediaEngineOptions engine;
  VideoRenderingOptions rendering;
  int weakThreshold = -1;  // -1: EnvironVar::GetSetWFDWeakThreshold
};

class CStreamPlayer : public win::CWnd,
                      public IRTSPSocketDelegate,
                      public IReceiveVideoSocketDelegate,
                      private IVideoRenderHost {
 public:
  explicit CStreamPlayer(StreamPlayerOptions options = {});
  ~CStreamPlayer() override;

  // The player's window: a top-level pop-up of the player's own class (double clicks, redraw on
  // size changes, arrow cursor) with the title given. Thread: the UI thread.
  BOOL CreatePlayerWindow(const wchar_t* title);

  // Set by the owner before the first stream. Thread: the UI thread.
  void SetWindowControlDelegate(IWindowControlDelegate* d) { _windowControl = d; }
  void SetStreamPlayerDelegate(IStreamPlayerDelegate* d) { _delegate = d; }
  void SetUibcDelegate(IUibcManagerDelegate* d) { _uibc = d; }
  // The window that hears of renderer failures and of timer 2; AfxGetMainWnd() when unset.
  void SetMainWindow(HWND hwnd) { _mainWindow = hwnd; }
  // Any thread.
  void SetPhoneAddress(const CString& address);
  void SetPauseResumeEnabled(bool on) { _pauseResumeEnabled = on; }
  void SetTransformReporting(bool on) { _transformReporting = on; }
  // Any thread.
  void SetSoftwareRendering(bool on) { _softwareRendering = on; }
  void SetBlank(bool on) { _blank = on; }
  // Set by the inter-device command logic: the decoder shows the first pictures at once.
  void SetRenderFirstFrames(bool on);

  // Sets up a stream from "rtsp://A.B.C.D:PORT"; true when it is connected (in the ZEP mode
  // whether or not the video socket connected). Thread: the UI thread.
  bool ConnectRtsp(bool isZEPMode, const CString& url);
  // Ends the stream; one at a time. Thread: the UI thread or the phone-screen host's.
  void DisconnectRtsp();
  // Thread: the UI thread.
  void ShowDisplay(bool show);
  // 0 pauses, 1 resumes the Wi-Fi Display stream. Thread: the UI thread.
  void SendWFDCmd(int command);
  // The picture as 24-bit BGR, top-down, rows padded to 4 bytes; false with nothing when no
  // stream runs or nothing was drawn. Thread: the UI thread.
  bool Capture(int& width, int& height, std::vector<uint8_t>& bgr);
  // The raw H.264 mode's video socket to the phone: its Connect result. Thread: the UI thread.
  int StartReceiveVideo(const char* address, int port);
  // Resizes the renderer (the display panel's call). Thread: the UI thread.
  void ResizeRenderer();

  // The frame notification: after each drawn picture (render thread) and from the window's
  // own re-layout (UI thread).
  void FrameNotification(CMediaEngine* engine);

  // State, for the owner. Any thread.
  bool IsConnected() const { return _connected.load(); }
  bool IsShown() const { return _shown.load(); }
  bool FramesReceived() const { return _framesReceived.load(); }
  bool IsZEPMode() const { return _zepMode.load(); }
  int WeakCount() const { return _weakCount.load(); }
  void GetVideoSize(int& width, int& height);
  static bool IsDisconnecting();

  // IRTSPSocketDelegate
  void RTSP_Disconnected(RTSPSocket*) override {}
  void ConnectUIBC(RTSPSocket* sink, UibcCapabilityInfo* info) override;
  void RTSP_ConnectionWeak(RTSPSocket* sink) override;
  void RTSP_SetupResponseReceived(RTSPSocket* sink, WfdSessionInfo* info) override;
  void RTSP_DataReceived(RTSPSocket* sink, const unsigned char* data, int length) override;
  void RTSP_PauseResumeResponseRecieved(RTSPSocket* sink, bool isPause) override;
  void RTSP_TearDownRecieved(RTSPSocket* sink) override;
  // IReceiveVideoSocketDelegate
  void ReceiveVideo_VideoPacket(const unsigned char* data, int length) override;
  void ReceiveVideo_ResponsePacket(const unsigned char* data, int length) override;

  // CWnd
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // The fraction lost above which the connection counts as weak.
  int WeakThreshold() const;

 private:
  // IVideoRenderHost
  HWND RenderWindow() override { return m_hWnd; }
  bool SoftwareRenderingRequested() override { return _softwareRendering.load(); }
  bool BlankRequested() override { return _blank.load(); }
  bool Minimized() override { return _minimized.load(); }
  void FrameRendered(CMediaEngine* engine) override { FrameNotification(engine); }
  void RendererFailed(int reason) override;

  void OnWindowPosChanged(const win::WINDOWPOS* pos);
  void OnSize(UINT type);
  // The sink and the video socket of an earlier stream, then its engine.
  void DeleteStream();
  HWND MainWindow() const;

  const StreamPlayerOptions _options;
  IWindowControlDelegate* _windowControl = nullptr;
  std::atomic<IStreamPlayerDelegate*> _delegate{nullptr};
  std::atomic<IUibcManagerDelegate*> _uibc{nullptr};
  HWND _mainWindow = nullptr;

  std::mutex _lock;  // DisconnectRtsp
  std::atomic<bool> _connected{false};
  class SinkRecovery;
  std::shared_ptr<SinkRecovery> _recovery;
  std::unique_ptr<RTSPSocket> _rtspSocket;
  std::unique_ptr<SReceiveVideoSocket> _videoSocket;
  RawVideoFeed _rawFeed;
  // The engine and its renderer; the RTP receive thread reads the engine under _engineLock.
  std::mutex _engineLock;
  std::unique_ptr<CMediaEngine> _engine;
  std::unique_ptr<CVideoRendering> _renderer;

  std::atomic<int> _weakReportCount{0};
  std::atomic<int> _weakCount{0};
  std::mutex _addressLock;
  CString _phoneAddress;
  std::mutex _sizeLock;
  int _videoWidth = 1920;
  int _videoHeight = 1080;
  std::atomic<int> _frameCount{0};
  std::atomic<bool> _setupAnswered{false};
  std::atomic<bool> _shown{false};
  std::atomic<bool> _framesReceived{false};
  std::atomic<bool> _sendTeardown{false};
  std::atomic<bool> _pauseResumeEnabled{false};
  std::atomic<bool> _zepMode{false};
  std::atomic<bool> _minimized{false};
  bool _startingUp = true;  // the first restore after start-up
  std::atomic<bool> _transformReporting{false};
  std::atomic<bool> _softwareRendering{false};
  std::atomic<bool> _renderFirstFrames{false};
  std::atomic<bool> _blank{false};
  SIZE _lastLayoutSize{0, 0};
};

}  // namespace MorvaneKeldaMain
