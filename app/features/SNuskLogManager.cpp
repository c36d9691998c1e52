#include "app/features/SNuskLogManager.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "app/features/TextFields.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "platform/text/Convert.h"

namespace {

constexpr wchar_t kStoreName[] = L"NUSKS.dat";
constexpr wchar_t kStoredFeature[] = L"Vexa89";
constexpr wchar_t kSeparator[] = L"&&&";

using MorvaneKeldaMain::MainMsgNuskLog;

// The fields of a stored line are split at every "&", so an extra text must not carry one,
// nor a line end that would start a line of its own.
CString StoredText(CString text) {
  text.Replace(L'&', L'_');
  text.Replace(L'\r', L'_');
  text.Replace(L'\n', L'_');
  return text;
}

MainMsgNuskLog ValueRecord(int type, const CString& feature, const CString& extra, const CString& value) {
  MainMsgNuskLog record;
  record.type = type;
  record.subType = MainMsgNuskLog::SUB_TYPE_VALUE;
  record.feature = feature;
  record.extra = extra.IsEmpty() ? CString(L"none") : extra;
  record.value = value.IsEmpty() ? CString(L"-1") : value;
  return record;
}

CString Decimal(int value) {
  CString text;
  text.Format(L"%d", value);
  return text;
}

}  // namespace

SNuskLogManager::SNuskLogManager(features::INuskLogDeviceLink& link) : _link(link) {}

CString SNuskLogManager::StorePath() { return SUtil::GetUserTempFolder() + kStoreName; }

bool SNuskLogManager::Send(MainMsgNuskLog& record) {
  constexpr const wchar_t* kFunction = L"SNuskLogManager::SendNuskLog";
  if (!_enabled) return false;
  const bool connected = _link.IsConnected();
  _Log(1, kFunction, __LINE__, L"[%s] > %d", L"SDeviceMainLogic::IsConnected", int(connected));
  if (!connected) return false;
  _link.SendMainControlMessage_NuskLog(record);
  return true;
}

bool SNuskLogManager::SetStatusLogData(const CString& feature, const CStringArray& keys,
                                       const CStringArray& values) {
  constexpr const wchar_t* kFunction = L"SNuskLogManager::SetStatusLogData";
  _Log(1, kFunction, __LINE__, L"[%s] Feature : %s", kFunction, feature.GetString());
  MainMsgNuskLog record;
  record.type = kStatusRecord;
  record.subType = MainMsgNuskLog::SUB_TYPE_LISTS;
  record.feature = feature;
  record.SetStatusKeyList(keys);
  record.SetStatusValueList(values);
  return Send(record);
}

bool SNuskLogManager::SetStatusLogData(const CString& feature, const CString& extra, const CString& value) {
  MainMsgNuskLog record = ValueRecord(kStatusRecord, feature, extra, value);
  return Send(record);
}

bool SNuskLogManager::SetStatusLogData(const CString& feature, const CString& extra, int value) {
  return SetStatusLogData(feature, extra, Decimal(value));
}

bool SNuskLogManager::SetSingleLogData(const CString& feature, const CString& extra, const CString& value) {
  constexpr const wchar_t* kFunction = L"SNuskLogManager::SetSingleLogData";
  _Log(1, kFunction, __LINE__, L"[%s] Feature : %s", kFunction, feature.GetString());
  MainMsgNuskLog record = ValueRecord(kSingleRecord, feature, extra, value);
  return Send(record);
}

bool SNuskLogManager::SetSingleLogData(const CString& feature, const CString& extra, int value) {
  return SetSingleLogData(feature, extra, Decimal(value));
}

void SNuskLogManager::StoreNuskData(const CString& extra, int socketError) {
  constexpr const wchar_t* kFunction = L"SNuskLogManager::StoreNuskData";
  _Log(1, kFunction, __LINE__, L"[%s] (+) Extra(%s) Sock(%d)", kFunction, extra.GetString(), socketError);
  CString line = CString(kStoredFeature) + kSeparator + StoredText(extra);
  if (socketError != 0) line += Decimal(socketError);
  _Log(1, kFunction, __LINE__, L"version : %s", _version.GetString());
  line += kSeparator + StoredText(_version) + L"\r\n";
  const std::string bytes = win::WideToUtf8(line.str());

  std::lock_guard<std::mutex> hold(_storeLock);
  FILE* file = std::fopen(win::WideToUtf8(StorePath().str()).c_str(), "ab");
  if (!file) {
    _Log(1, kFunction, __LINE__, L"Fail to open - Nusk save file");
    return;
  }
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  if (size < 0 || size + long(bytes.size()) > kMaxStoreBytes) {
    _Log(1, kFunction, __LINE__, L"[%s] The store is full (%ld bytes): the line is not kept", kFunction,
         size);
  } else if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    _Log(1, kFunction, __LINE__, L"[Send Nusk] diskFull");
  }
  std::fclose(file);
  _Log(1, kFunction, __LINE__, L"[%s] (-)", kFunction);
}

void SNuskLogManager::SendStoredNuskData() {
  constexpr const wchar_t* kFunction = L"SNuskLogManager::SendStoredNuskData";
  _Log(1, kFunction, __LINE__, L"[%s] (+)", kFunction);
  std::lock_guard<std::mutex> hold(_storeLock);
  const std::string path = win::WideToUtf8(StorePath().str());
  if (::access(path.c_str(), F_OK) != 0) {
    _Log(1, kFunction, __LINE__, L"[Send Nusk] Nusk save file is not existed");
    return;
  }
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    _Log(1, kFunction, __LINE__, L"[Send Nusk] Fail to open - Nusk save file");
    return;
  }
  std::string content;
  char block[4096];
  bool readError = false;
  for (size_t n; (n = std::fread(block, 1, sizeof(block), file)) > 0;) content.append(block, n);
  if (std::ferror(file)) readError = true;
  std::fclose(file);
  if (readError) {
    _Log(1, kFunction, __LINE__, L"[Send Nusk] hardIO");
    RemoveStoredNuskDataFile();
    return;
  }

  CString feature;
  CStringArray keys, values;
  for (const std::string& line : features::SplitLines(content)) {
    // Every "&" separates, and empty fields are skipped.
    std::vector<std::wstring> fields;
    for (std::wstring& field : features::SplitFields(win::Utf8ToWide(line), L"&"))
      if (!field.empty()) fields.push_back(std::move(field));
    if (fields.empty()) continue;
    feature = CString(fields[0]);
    if (fields.size() >= 2) {
      keys.Add(CString(fields[1]));
      values.Add(_version);
    }
  }
  if (SetStatusLogData(feature, keys, values)) {
    RemoveStoredNuskDataFile();
  } else {
    _Log(1, kFunction, __LINE__, L"[%s] No phone took the stored records: they stay", kFunction);
  }
  _Log(1, kFunction, __LINE__, L"[%s] (-)", kFunction);
}

void SNuskLogManager::RemoveStoredNuskDataFile() {
  constexpr const wchar_t* kFunction = L"SNuskLogManager::RemoveStoredNuskDataFile";
  _Log(1, kFunction, __LINE__, L"[%s] (+)", kFunction);
  std::remove(win::WideToUtf8(StorePath().str()).c_str());
  _Log(1, kFunction, __LINE__, L"[%s] (-)", kFunction);
}
