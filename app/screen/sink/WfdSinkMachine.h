// The sink side of a Wi-Fi Display session as a state machine without I/O: the host feeds it
// the bytes of the RTSP connection, and the machine answers the phone's capability exchange
// (M1 to M4), asks for the stream (SETUP, PLAY) when the phone triggers it, and tells the host
// through IWfdSinkHost what to send and what happened. One handler per message; the requests
// are found by method and the responses by the state they answer.
//
// Thread: whoever feeds it; the host serialises Feed and the request builders.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/screen/sink/RTSPReceiveBuffer.h"
#include "app/screen/WfdSessionInfo.h"

namespace MorvaneKeldaMain {

class RtspMessage;

// The fixed CSeq numbers of the requests that the owner sends during the session; the answers
// are recognised by them.
enum WfdControlCSeq : int {
  WFD_CSEQ_TEARDOWN = 100,
  WFD_CSEQ_PLAY = 101,
  WFD_CSEQ_PAUSE = 102,
};

// The session states, in the order the exchange passes them.
enum WfdSinkState : int {
  WFD_STATE_CONNECTED = 1,         // nothing exchanged
  WFD_STATE_OPTIONS_SENT = 2,      // the phone's OPTIONS answered, ours sent
  WFD_STATE_OPTIONS_ANSWERED = 3,  // ours answered
  WFD_STATE_CAPABILITIES_SENT = 4,
  WFD_STATE_FORMATS_ACCEPTED = 5,
  WFD_STATE_SETUP_SENT = 6,
  WFD_STATE_STREAMING = 7,  // SETUP answered, PLAY sent; never left
};

// How the RTP receiver is to treat the payload once the stream starts.
struct WfdStreamStart {
  std::string scrambleKey;  // the text whose bytes are XORed over the payload
  bool useScramble = false;
};

class IWfdSinkHost {
 public:
  virtual ~IWfdSinkHost() = default;
  // Sends one whole message on the RTSP connection; false when the send failed, which ends
  // the handling of the message that caused it without a change of state.
  virtual bool SendRtspText(const std::string& text) = 0;
  virtual void ConnectUIBC(const UibcCapabilityInfo& info) = 0;
  virtual void SetupResponseReceived(const WfdSessionInfo& info) = 0;
  // The phone answered SETUP: the RTP and RTCP receivers start now.
  virtual void StartReceivers(const WfdStreamStart& start) = 0;
  // The phone asked for the session's end.
  virtual void TearDownReceived() = 0;
  // The answer to one of the owner's requests (WfdControlCSeq) came.
  virtual void ControlAnswered(int cseq) = 0;
};

struct WfdSinkConfig {
  std::string sourceAddress;  // the phone's dotted IPv4 address, cut to 64 characters
  int rtspPort = 0;
  int frameRateControl = 0;  // printed into the capability answer
  int rtpPort = 18000;
  int rtcpPort = 18001;
};

class WfdSinkMachine {
 public:
  static constexpr int kDefaultUibcPort = 5000;

  WfdSinkMachine(IWfdSinkHost& host, WfdSinkConfig config);

  // The bytes of one received block. False when the peer sent more than the receive buffer
  // holds without completing a message: the connection is to be dropped.
  bool Feed(const char* data, size_t length);

  // The owner's requests during the session, for the current presentation URL and session id.
  std::string PauseRequest() const;
  std::string PlayRequest() const;
  std::string TeardownRequest() const;

  int State() const { return _state; }
  int UibcPort() const { return _uibcPort; }
  int UibcEnabled() const { return _uibcEnabled; }
  int VideoWidth() const { return _videoWidth; }
  int VideoHeight() const { return _videoHeight; }
  const std::string& PresentationUrl() const { return _presentationUrl; }
  const std::string& SessionId() const { return _sessionId; }
  bool SessionStarted() const { return _sessionStarted; }
  const WfdSinkConfig& Config() const { return _config; }

 private:
  using Handler = void (WfdSinkMachine::*)(std::string_view message, int cseq);
  struct RequestRoute {
    std::string_view method;
    Handler handler;
  };
  struct ResponseRoute {
    int state;
    Handler handler;
  };
  struct ParameterRoute {
    std::string_view parameter;  // the rule applies when the message has this line
    Handler handler;
  };
  static const RequestRoute kRequests[];
  static const ResponseRoute kResponses[];
  static const ParameterRoute kParameters[];

  void Dispatch(const std::string& message);

  // Requests of the phone.
  void OnOptions(std::string_view message, int cseq);       // M1
  void OnGetParameter(std::string_view message, int cseq);  // M3, or a keep-alive
  void OnSetParameter(std::string_view message, int cseq);
  void OnFormats(std::string_view message, int cseq);           // M4
  void OnSessionParameter(std::string_view message, int cseq);  // M5 triggers, input switch
  void AnswerOk(std::string_view message, int cseq);

  // Answers to the sink's requests, by state.
  void OnOptionsAnswered(std::string_view message, int cseq);  // M2
  void OnSetupAnswered(std::string_view message, int cseq);    // M6, then M7
  void OnControlAnswered(std::string_view message, int cseq);  // TEARDOWN, PLAY, PAUSE

  bool SendOk(int cseq);
  bool Send(const RtspMessage& message);
  std::string ControlRequest(const char* method, int cseq) const;
  UibcCapabilityInfo UibcInfo() const;

  IWfdSinkHost& _host;
  WfdSinkConfig _config;
  RTSPReceiveBuffer _buffer;
  int _state = WFD_STATE_CONNECTED;
  int _uibcPort = kDefaultUibcPort;
  int _uibcEnabled = 0;
  int _videoWidth = 0;
  int _videoHeight = 0;
  bool _sessionStarted = false;
  std::string _presentationUrl;  // at most 127 characters
  std::string _sessionId;        // at most 19
  std::string _inputCategoryList;
  std::string _genericCapList;
  std::string _hidcCapList;
};

}  // namespace MorvaneKeldaMain
