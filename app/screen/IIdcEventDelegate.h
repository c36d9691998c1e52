// What the inter-device command channel tells the IDC logic: one operation per kind of
// command the phone sends, and the channel's errors. The order of the operations is fixed
// (the IDC logic's table follows it).
//
// Threads: every operation runs on the socket thread that received the command, except
// IdcEvent_EvtDragStartReceived and IdcEvent_EvtDragBlockReceived, which run on a thread of
// their own each, and IdcEvent_ErrorOccurred, which also comes from the connect thread and
// the alive timer's thread. The implementation hands each event on to the GUI thread.
#pragma once

#include <string>

class CInterDevicesCommand;

class IIdcEventDelegate {
 public:
  virtual void IdcEvent_EvtScrShrEnabledReceived(CInterDevicesCommand* idc, const std::wstring& param) = 0;
  virtual void IdcEvent_EvtScrShrDisabledReceived(CInterDevicesCommand* idc) = 0;
  // The phone's screen resolution ("<width>x<height>"), the two items after it, the port of
  // the phone's command server, its third item and, from phones that send nine items, the last.
  virtual void IdcEvent_RspConnReceived(CInterDevicesCommand* idc, const std::wstring& piece4,
                                        const std::wstring& piece5, const std::wstring& piece7, int serverPort,
                                        const std::wstring& piece2, const std::wstring& piece8) = 0;
  virtual void IdcEvent_UpdatePSSVisibility(CInterDevicesCommand* idc, int visibility) = 0;
  virtual void IdcEvent_EvtFileShrReceived(CInterDevicesCommand* idc, const std::wstring& param) = 0;
  virtual void IdcEvent_EvtMediaShrReceived(CInterDevicesCommand* idc, const std::wstring& url) = 0;
  virtual void IdcEvent_EvtEventShrReceived(CInterDevicesCommand* idc, int subCmd, const std::wstring& param) = 0;
  virtual void IdcEvent_EvtPSSResolutionChanged(CInterDevicesCommand* idc) = 0;
  virtual void IdcEvent_UpdateMouseIcon(CInterDevicesCommand* idc, int icon) = 0;
  virtual void IdcEvent_EvtDragStartReceived(CInterDevicesCommand* idc, int count) = 0;
  virtual void IdcEvent_EvtDragBlockReceived(CInterDevicesCommand* idc) = 0;
  virtual void IdcEvent_EvtDragCountReceived(CInterDevicesCommand* idc, int count) = 0;
  virtual void IdcEvent_EvtDefaultDownloadCountReceived(CInterDevicesCommand* idc, int count) = 0;
  virtual void IdcEvent_EvtClipboardFileCopyStartReceived(CInterDevicesCommand* idc) = 0;
  virtual void IdcEvent_EvtClipboardFileCopyCountReceived(CInterDevicesCommand* idc, int count) = 0;
  virtual void IdcEvent_EvtDisconnReceived(CInterDevicesCommand* idc) = 0;
  virtual void IdcEvent_EvtSrcStateChangedReceived(CInterDevicesCommand* idc, int state) = 0;
  virtual void IdcEvent_EvtURLShareReceived(CInterDevicesCommand* idc, const std::wstring& param) = 0;
  // IdcErrorCode.
  virtual void IdcEvent_ErrorOccurred(CInterDevicesCommand* idc, int errorCode) = 0;
  virtual void IdcEvent_EvtAddIdcReceived(CInterDevicesCommand* idc, int serverPort, int value) = 0;
  // The channel itself never raises this one.
  virtual void IdcEvent_EnabledHotspotReceived(CInterDevicesCommand* idc) = 0;
  virtual void IdcEvent_DisabledHotspotReceived(CInterDevicesCommand* idc) = 0;
  virtual void IdcEvent_EvtTaskShrReceived(CInterDevicesCommand* idc, int subCmd, const std::wstring& param) = 0;
  virtual void IdcEvent_EvtWFDPaused(CInterDevicesCommand* idc, bool paused) = 0;

 protected:
  ~IIdcEventDelegate() = default;
};
