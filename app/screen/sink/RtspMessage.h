// One RTSP/1.0 message as the sink reads and writes it: the start line, the header lines in
// the order they came, and the body. Every message the sink sends is built here, so what
// goes out always parses back to the same bytes.
//
// The lookups below are the sink's text tools: plain searches over the message's lines, as
// the phone's parameters (which stand in the body of GET_PARAMETER and SET_PARAMETER) are
// found the same way as headers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace MorvaneKeldaMain {

class RtspMessage {
 public:
  static RtspMessage Request(std::string method, std::string uri);
  static RtspMessage Response(int status, std::string reason);

  // Appends "name: value" as a header line.
  RtspMessage& Header(std::string name, std::string value);
  // The body, with a Content-Length header added for it.
  RtspMessage& Body(std::string body);

  // The bytes on the wire.
  std::string ToString() const;

  // Reads one whole message (start line, headers, empty line, body); nullopt when the text is
  // not of that form or the body is not as long as its Content-Length says.
  static std::optional<RtspMessage> Parse(std::string_view text);

  const std::string& StartLine() const { return _startLine; }
  const std::vector<std::pair<std::string, std::string>>& Headers() const { return _headers; }
  const std::string& BodyText() const { return _body; }
  bool IsResponse() const { return _startLine.compare(0, 4, "RTSP") == 0; }

 private:
  std::string _startLine;
  std::vector<std::pair<std::string, std::string>> _headers;
  std::string _body;
};

// Reading a message's text (requests and responses alike).
namespace rtsp_text {

// The words of a line, split at runs of spaces.
std::vector<std::string_view> Words(std::string_view line);

// The n-th space-separated word of the first line (0: the method of a request, 1: the status
// of a response); nullopt when the line has fewer words.
std::optional<std::string> FirstLineToken(std::string_view message, int n);
// The first of the first 50 lines that holds name, compared without regard to ASCII case.
std::optional<std::string> HeaderLine(std::string_view message, std::string_view name);
// The n-th space-separated word of that line (1: the first word after "Name:").
std::optional<std::string> HeaderToken(std::string_view message, std::string_view name, int n);
// The decimal number at the start of a token; nullopt without a digit or when out of range.
std::optional<int> LeadingNumber(std::string_view token);
// Whether the value after name's line is "enable", without regard to case.
bool IsEnable(std::string_view message, std::string_view name);

}  // namespace rtsp_text

}  // namespace MorvaneKeldaMain
