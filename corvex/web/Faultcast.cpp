// The error-report upload of SWebApi.
#include <json/json.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

#include "corvex/Log.h"
#include "corvex/SWebApi.h"
#include "corvex/files/FileIo.h"
#include "corvex/web/HttpClient.h"
#include "corvex/web/ServiceReplies.h"
#include "platform/text/Convert.h"

namespace {

template <size_t N>
std::string Text(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

template <size_t N>
std::wstring Wide(const char16_t (&field)[N]) {
  size_t length = 0;
  while (length < N && field[length] != 0) ++length;
  return win::Utf16ToWide(std::u16string_view(field, length));
}

template <size_t N>
std::string Ansi(const char16_t (&field)[N]) {
  return win::WideToAnsi(Wide(field));
}

std::string CrashText(const _BUGREPORT& r) {
  return "[MAC_ADDRESS]" + Text(r.szMacAddress) + "\r\n" + "[OS_Version]" + Text(r.szOSVersion) + "\r\n" +
         "[OS_Locale]" + Text(r.szOSLocale) + "\r\n" + "[SW_Version]" + Text(r.szSWVersion) + "\r\n" +
         "[Date]" + Text(r.szDate) + "\r\n" + "[Comments]" + Ansi(r.tszComments) + "\r\n" +
         "[ExceptionType]" + Text(r.szExceptionType) + "\r\n" + "[LastCallStack]\r\n" +
         Ansi(r.tszLastCallstack) + "\r\n" + "[FaultMethod]" + Text(r.szFaultMethod) + "\r\n" +
         "[Application]" + Text(r.szApplication) + "\r\n" + "[StackTrace]\r\n\r\n\r\nStack Trace :\r\n" +
         Ansi(r.tszCallStack);
}

}  // namespace

std::string SWebApi::GetCrashData() { return _report ? CrashText(*_report) : std::string(); }

namespace corvex {

WEBAPI_ERROR ErrorReportOutcome(const std::string& reply) {
  constexpr const wchar_t* kFunction = L"SWebApi::Callback_SendFaultcast";
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  WEBAPI_ERROR outcome = WEBAPI_ERROR_REFUSED;
  if (!reader->parse(reply.data(), reply.data() + reply.size(), &root, &errors) || !root.isObject()) {
    _Log(1, kFunction, __LINE__, L"Error - the reply is not a JSON object");
  } else if (!root.isMember("RC")) {
    outcome = WEBAPI_ERROR_NONE;
  } else if (!root["RC"].isUInt()) {
    _Log(1, kFunction, __LINE__, L"Error - RC is not a number");
  } else if (const unsigned rc = root["RC"].asUInt(); rc != 0) {
    _Log(1, kFunction, __LINE__, L"Error - %d", int(rc));
  } else {
    outcome = WEBAPI_ERROR_NONE;
  }
  return outcome;
}

}  // namespace corvex

void SWebApi::SendFaultcast(const CString& url, _BUGREPORT& report) {
  _url = url;
  _report = &report;
  Start([this, url, record = &report] { Callback_SendFaultcast(url, record); });
}

void SWebApi::Callback_SendFaultcast(CString url, _BUGREPORT* report) {
  constexpr const wchar_t* kFunction = L"SWebApi::Callback_SendFaultcast";
  _Log(1, kFunction, __LINE__, L"Url:%s", url.GetString());
  HttpClient client;
  Register(&client);
  if (report) {
    const _BUGREPORT& r = *report;
    client.AddField("deviceID", Text(r.szMacAddress));
    client.AddField("regionCode", Text(r.szRegionCode));
    client.AddField("modelName", Text(r.szModelName));
    client.AddField("user_feedback", "");
    client.AddBoundary("upload_crash[]", Text(r.szExceptionFileName), CrashText(r), false);
    // Only a dump of the crash handling's own folder goes out: the record must not be able to
    // send any other file of the user's.
    const std::string dump = Ansi(r.tszOriginalDumpFileName);
    struct stat st;
    if (!dump.empty() && stat(dump.c_str(), &st) == 0 &&
        !corvex::IsFileInsideFolder(dump, corvex::DumpFolder()))
      _Log(3, kFunction, __LINE__, L"the dump %S is not in the dump folder; it is not sent", dump.c_str());
    else
      client.AddBoundary("upload_crash[]", Text(r.szDumpFileName), dump, true);  // a missing one adds nothing
    // The device and crash details are the user's: they reach the log only when private
    // logging is on.
    constexpr int kPrivate = 1 | LOG_PRIVATE;
    _Log(kPrivate, kFunction, __LINE__, L"szMacAddress = %S", Text(r.szMacAddress).c_str());
    _Log(kPrivate, kFunction, __LINE__, L"szOSVersion = %S", Text(r.szOSVersion).c_str());
    _Log(kPrivate, kFunction, __LINE__, L"szOSLocale = %S", Text(r.szOSLocale).c_str());
    _Log(kPrivate, kFunction, __LINE__, L"szSWVersion = %S", Text(r.szSWVersion).c_str());
    _Log(kPrivate, kFunction, __LINE__, L"szDate = %S", Text(r.szDate).c_str());
    _Log(kPrivate, kFunction, __LINE__, L"szExceptionType = %S", Text(r.szExceptionType).c_str());
    _Log(kPrivate, kFunction, __LINE__, L"tszLastCallstack = %s", Wide(r.tszLastCallstack).c_str());
    _Log(kPrivate, kFunction, __LINE__, L"szFaultMethod = %S", Text(r.szFaultMethod).c_str());
    _Log(kPrivate, kFunction, __LINE__, L"tszCallStack = %s", Wide(r.tszCallStack).c_str());
    _Log(kPrivate, kFunction, __LINE__, L"szExceptionFileName = %S", Text(r.szExceptionFileName).c_str());
    _Log(kPrivate, kFunction, __LINE__, L"szDumpFileName = %S", Text(r.szDumpFileName).c_str());
    _Log(kPrivate, kFunction, __LINE__, L"tszOriginalDumpFileName = %s",
         Wide(r.tszOriginalDumpFileName).c_str());
  } else {
    _Log(1, kFunction, __LINE__, L"_bugReport is null!");
  }

  if (!client.sendPost(url.GetString())) {
    CallData(WEBAPI_RES_END, WEBAPI_ERROR_NETWORK);
    Unregister(&client);
    return;
  }
  const WEBAPI_ERROR outcome = corvex::ErrorReportOutcome(client._replyBuffer);
  if (outcome == WEBAPI_ERROR_NONE) _Log(1, kFunction, __LINE__, L"Completed");
  CallData(WEBAPI_RES_END, outcome);
  Unregister(&client);
}
