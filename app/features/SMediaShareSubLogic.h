// The clipboard between the connected phone and the PC, both ways: the PC's clipboard (text,
// HTML with an image, an image address, files) goes to the phone when the user moves over to
// the phone, and the phone's clipboard (text, HTML, an image address) is put on the PC's
// clipboard, its HTML in the registered "HTML Format". It also owns the player of the videos
// that the phone shares.
//
// One object per connected phone, owned by the phone's device sub logic. Threads: each
// operation runs on its caller's thread (the UI thread for sends, the device logic's thread
// for the phone's clipboard); the clipboard is opened and closed within each operation, and
// another thread holding it makes the operation give up for this time.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "app/features/SVideoStreamingPlayer.h"
#include "platform/text/CString.h"
#include "platform/win/WinDef.h"

namespace features {

// What the clipboard sharing needs of the phone: the device sub logic gives it.
class IMediaShareHost {
 public:
  virtual ~IMediaShareHost() = default;
  // The phone's IP address text (SConnectedDeviceController::GetDeviceIP); empty without one.
  virtual CString GetDeviceIP() = 0;
  // The phone's extended-clipboard support (SConnectedDeviceController::IsSrcSupportExClipboard).
  virtual bool IsSrcSupportExClipboard() = 0;
  // The phone takes the main channel's "Clipboard" message: its device sub logic exists and
  // the device logic has a record for its device id.
  virtual bool IsSrcSupportNewClipboard() = 0;
  // The phone's device exists to send through.
  virtual bool HasDevice() = 0;
  // VexaDevice::SendMainControlMessage_ClipboardData.
  virtual void SendMainControlMessage_ClipboardData(int kind, const CString& text, const CString& secondText,
                                                    const std::vector<CString>& files, int scanStatus) = 0;
  // The text as the inter-device command EVENT_SHR / DEVICE_CLIPBOARD_EVENT / EVENT
  // (SPSSInterface::SendIDCMessage_ClipboardData); false without a phone-screen interface.
  virtual bool SendIDCMessage_ClipboardData(const CString& text) = 0;
  // The keyboard-and-mouse file scan of a drop of count items
  // (SKMSFileTransferLogic::GetAllClipboardFiles): fills the names that the items get on the
  // phone and answers the scan's error code (0, 720, 730 or 750).
  virtual int GetAllClipboardFiles(HDROP drop, UINT count, std::vector<CString>& names) = 0;
  // When the device sub logic exists, the phone port of a video address (the number after its
  // host's ":", CInterDevicesCommand::GetPortFromUrl) opened on the phone link
  // (VexaDevice::OpenPort). Called on the video player's worker thread.
  virtual void OpenVideoPort(const CString& url) = 0;
};

}  // namespace features

class SMediaShareSubLogic {
 public:
  // What the PC's clipboard holds, as read.
  enum ClipboardKind : int {
    CLIPBOARD_NONE = 0,
    CLIPBOARD_TEXT = 1,
    CLIPBOARD_IMAGE = 2,  // sent as HTML (3)
    CLIPBOARD_HTML = 3,
    CLIPBOARD_FILE = 4,
  };
  // Text taken from the PC's clipboard is cut to this many characters.
  static constexpr int kMaxTextLength = 1049600;

  // Videos play through the process's CWMPRemotePlayer, or through the playback given.
  explicit SMediaShareSubLogic(features::IMediaShareHost& host);
  SMediaShareSubLogic(features::IMediaShareHost& host, features::IVideoPlayback& playback);
  // Waits for a video hand-over that runs.
  ~SMediaShareSubLogic() = default;
  SMediaShareSubLogic(const SMediaShareSubLogic&) = delete;
  SMediaShareSubLogic& operator=(const SMediaShareSubLogic&) = delete;

  // --- PC to phone (UI thread) ----------------------------------------------------------------
  // Sends the PC's clipboard to the phone when it changed since it was last sent.
  void SendRequestClipboardData();
  // Reads the PC's clipboard; true when a text or a file was found.
  bool GetClipboardData(int& kind, CString& text, CString& secondText, std::vector<CString>& files);
  // One representation of the open clipboard: the image fragment (kind 2), the flattened
  // HTML (3) or the Unicode text (any other); true when not empty.
  bool GetDataFromClipboardHelper(CString& text, int kind);
  void GetImageUrlFromClipboard(UINT htmlFormat, CString& url);
  void GetHtmlDataFromClipboard(UINT htmlFormat, CString& text);
  CString GetUnicodeTextDataFromClipboard();

  // --- Phone to PC (the device logic's thread) ------------------------------------------------
  // The phone's clipboard: type ("TXT", "IMG", "HTML"), data, plain text, image address.
  bool CopyToClipboard(std::vector<CString> list);
  bool CopyTextToClipboard(CString text, const CString& type);
  bool CopyImgToClipboard(const CString& url);
  bool CopyHtmlToClipboard(CString html, const CString& url, const CString& plainText);

  // --- Video links (the task controller's OpenVideo) -----------------------------------------
  // Starts playing the phone's video address; a share that comes while one is being opened is
  // dropped.
  void OpenVideoShare(const CString& address);
  SVideoStreamingPlayer& GetVideoPlayer() { return *_videoPlayer; }

  // --- Flattening steps -----------------------------------------------------------------------
  // Removes every stretch from start through the first end after it (to the end of the text
  // when none follows).
  static void RemoveTagBlocks(const CString& start, const CString& end, CString& text);
  // Removes every image tag; true when one was removed.
  static bool RemoveImgTags(CString& text);
  // The flattened fragment of "HTML Format" text; empty when it holds no image tag.
  static CString FlattenHtml(CString text);

  // --- State, for the main window's clipboard viewer (STaskController) ------------------------
  void SetClipboardUpdated(int updated) { _updated = updated; }
  int IsClipboardUpdated() const { return _updated; }
  CString GetLastPCText() const;
  void SetLastPCText(const CString& text);
  CString GetLastPhoneText() const;
  int GetScanStatus() const { return _scanStatus; }

 private:
  // The Unicode text of the clipboard, opened and closed here; false when it cannot be opened.
  bool ReadUnicodeText(CString& text);
  // Puts an "HTML Format" block of the fragment on the emptied clipboard.
  bool PutHtmlFormat(const CString& fragment);

  features::IMediaShareHost& _host;
  // The phone's texts come on the device logic's thread, the PC's are read on the UI thread.
  mutable std::mutex _textLock;
  CString _lastPhoneText;  // under _textLock
  std::unique_ptr<SVideoStreamingPlayer> _videoPlayer;
  CString _lastPcText;  // under _textLock
  int _scanStatus = 0;
  std::atomic<int> _updated{0};
  bool _clipboardBusy = false;  // the last GetClipboardData could not open the clipboard
};
