// Helpers of the web client's tests: the owner's callback as a recorder, the test server's
// settings, and the multipart form of a recorded request as Python's MIME parser reads it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "CorvexTestSupport.h"
#include "corvex/SWebApi.h"
#include "corvex/settings/SettingShapes.h"
#include "platform/net/Net.h"
#include "tests/support/HttpPeer.h"
#include "tests/support/RunProgram.h"

namespace corvex_test {

struct WebEvent {
  WEBAPI_RES_TYPE type;
  WEBAPI_ERROR error;
  std::optional<UpdateVersionInfo> info;
  std::optional<DownloadProgress> progress;
};

// What an owner's callback was told, in order.
class WebRecorder {
 public:
  bool Record(WEBAPI_DATA* data) {
    std::lock_guard<std::mutex> guard(_lock);
    WebEvent e{data->type, data->error, std::nullopt, std::nullopt};
    if (data->result) e.info = *data->result;
    if (data->progress) e.progress = *data->progress;
    _events.push_back(e);
    bool answer = true;
    if (data->type == WEBAPI_RES_PROGRESS && ++_progressCount == _stopAtProgress) answer = false;
    _changed.notify_all();
    return answer;
  }
  void Reset(int stopAtProgress = 0) {
    std::lock_guard<std::mutex> guard(_lock);
    _events.clear();
    _progressCount = 0;
    _stopAtProgress = stopAtProgress;
  }
  // The first report that is not progress, once it has come (a report of type -1 when none
  // came before the deadline).
  WebEvent WaitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(_lock);
    WebEvent found{WEBAPI_RES_TYPE(-1), WEBAPI_ERROR(-1), std::nullopt, std::nullopt};
    _changed.wait_for(lock, timeout, [&] {
      for (const auto& e : _events)
        if (e.type != WEBAPI_RES_PROGRESS) {
          found = e;
          return true;
        }
      return false;
    });
    return found;
  }
  std::vector<WebEvent> Events() {
    std::lock_guard<std::mutex> guard(_lock);
    return _events;
  }
  std::vector<DownloadProgress> Progress() {
    std::vector<DownloadProgress> out;
    for (const auto& e : Events())
      if (e.progress) out.push_back(*e.progress);
    return out;
  }

 private:
  std::mutex _lock;
  std::condition_variable _changed;
  std::vector<WebEvent> _events;
  int _progressCount = 0;
  int _stopAtProgress = 0;
};

using kelda_test::Pattern;
using kelda_test::UnsetProxies;

// A network source with a way out, so that the PC counts as connected to the internet.
inline std::shared_ptr<win::net::test::FixedSource> ConnectedNetwork() {
  auto source = std::make_shared<win::net::test::FixedSource>();
  win::net::Interface eth;
  eth.name = "eth0";
  eth.type = win::MIB_IF_TYPE_ETHERNET;
  eth.up = true;
  eth.ipv4.push_back({"192.168.0.2", "255.255.255.0"});
  source->interfaces = {eth};
  win::net::Route route;
  route.interfaceName = "eth0";
  source->routes = {route};
  return source;
}

inline void SetMachineText(const wchar_t* name, const std::wstring& value) {
  PutText(win::HKEY_LOCAL_MACHINE, corvex::settings::kMachineKey, name, value);
}

inline std::string Sha256(const std::string& bytes) {
  const std::string file = TestFolder("sha") + "/data";
  WriteBytes(file, bytes);
  const kelda_test::RunResult r = kelda_test::Run({"sha256sum", file});
  return r.out.substr(0, 64);
}

struct FormPart {
  std::string name;
  std::string fileName;  // "-" for a field
  size_t length = 0;
  std::string sha256;
  std::string disposition;
};

struct Form {
  std::string boundary;
  std::vector<FormPart> parts;
  std::vector<std::string> defects;
  long epilogue = -1;
};

// The multipart body of a recorded request, as Python's email package parses it.
inline Form ParseForm(const std::string& requestFile) {
  const kelda_test::RunResult r = kelda_test::Run(
      {"/usr/bin/python3", std::string(KELDA_SOURCE_DIR) + "/corvex/tests/multipart_parts.py", requestFile});
  Form form;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "BOUNDARY")
      words >> form.boundary;
    else if (kind == "DEFECT")
      form.defects.push_back(line.substr(7));
    else if (kind == "EPILOGUE")
      words >> form.epilogue;
    else if (kind == "DISPOSITION" && !form.parts.empty())
      form.parts.back().disposition = line.substr(12);
    else if (kind == "PART") {
      FormPart p;
      words >> p.name >> p.fileName >> p.length >> p.sha256;
      form.parts.push_back(p);
    }
  }
  return form;
}

// text as a JSON string, quotes included.
inline std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The header block (up to the empty line) and the body of a raw request.
inline std::pair<std::string, std::string> SplitRequest(const std::string& raw) {
  const size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return {raw, std::string()};
  return {raw.substr(0, end + 2), raw.substr(end + 4)};
}

// The names in a folder, "." and ".." left out.
inline std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  win::WIN32_FIND_DATAW data;
  HANDLE find = win::FindFirstFileW(win::Utf8ToWide(folder + "/*").c_str(), &data);
  if (find == win::INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(win::WideToUtf8(name));
  } while (win::FindNextFileW(find, &data));
  win::FindClose(find);
  return names;
}

}  // namespace corvex_test
