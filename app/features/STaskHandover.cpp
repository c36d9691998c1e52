#include "app/features/STaskHandover.h"

#include <vector>

#include "corvex/Log.h"
#include "platform/fs/Fs.h"
#include "platform/sync/Clock.h"

namespace {

struct FrontLists {
  std::mutex lock;
  std::vector<CString> programs;
  std::vector<CString> spreadsheetTitles;
};

FrontLists& Lists() {
  static FrontLists lists;
  return lists;
}

// The last entry of a list; empty when it has none.
CString Last(const std::vector<CString>& list) { return list.empty() ? CString() : list.back(); }

bool PathExists(const CString& path) { return !path.IsEmpty() && win::PathFileExistsW(path.GetString()); }

}  // namespace

STaskHandover::STaskHandover(features::IOfficeAutomation& automation) : _automation(automation) {}

void STaskHandover::AddFrontOfficeProgram(const CString& displayName) {
  std::lock_guard<std::mutex> hold(Lists().lock);
  Lists().programs.push_back(displayName);
}

void STaskHandover::AddFrontSpreadsheetTitle(const CString& title) {
  std::lock_guard<std::mutex> hold(Lists().lock);
  Lists().spreadsheetTitles.push_back(title);
}

void STaskHandover::ClearFrontOfficeLists() {
  std::lock_guard<std::mutex> hold(Lists().lock);
  Lists().programs.clear();
  Lists().spreadsheetTitles.clear();
}

void STaskHandover::SetDocumentPath(const CString& path) {
  std::lock_guard<std::mutex> hold(_lock);
  _documentPath = path;
}

CString STaskHandover::GetDocumentPath() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _documentPath;
}

void STaskHandover::SetPageNumber(int page) {
  std::lock_guard<std::mutex> hold(_lock);
  _pageNumber = page;
}

int STaskHandover::GetStoredPageNumber() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _pageNumber;
}

void STaskHandover::OpenHandover(CString path) {
  if (!path.IsEmpty())
    OpenOfficeDocument(path);
  else
    OpenHandoverDocument();
}

bool STaskHandover::OpenAtStoredPage(const CString& path) {
  CString page;
  page.Format(L"%d", GetStoredPageNumber() < 1 ? 1 : GetStoredPageNumber());
  _automation.OpenDocumentAtPage(path, page);
  return true;
}

bool STaskHandover::OpenHandoverDocument() {
  const CString path = GetDocumentPath();
  if (!PathExists(path)) return false;
  return OpenAtStoredPage(path);
}

bool STaskHandover::OpenOfficeDocument(const CString& path) {
  constexpr const wchar_t* kFunction = L"STaskHandover::OpenOfficeDocument";
  if (!PathExists(path)) {
    _Log(1, kFunction, __LINE__, L"[%s] <error> Path=[%s]", kFunction, path.GetString());
    return false;
  }
  return OpenAtStoredPage(path);
}

STaskHandover::Front STaskHandover::FindFrontDocument(CString& fullName) {
  CString program, title;
  {
    std::lock_guard<std::mutex> hold(Lists().lock);
    program = Last(Lists().programs);
    title = Last(Lists().spreadsheetTitles);
  }
  CString name;
  if (program == kWord && _automation.GetWordApplication() == 0 && _automation.GetWordDocumentFullName(name) == 0) {
    fullName = name;
    return Front::kWord;
  }
  if (program == kExcel && _automation.GetExcelApplication(title) == 0 &&
      _automation.GetExcelWorkbookFullName(name) == 0) {
    fullName = name;
    return Front::kExcel;
  }
  if (program == kPowerPoint && _automation.GetPowerPointApplication() == 0 &&
      _automation.GetPowerPointPresentationFullName(name) == 0) {
    fullName = name;
    return Front::kPowerPoint;
  }
  return Front::kNone;
}

bool STaskHandover::IsOfficeDocumentActive() {
  CString name;
  return FindFrontDocument(name) != Front::kNone;
}

int STaskHandover::GetPageNumber() {
  constexpr const wchar_t* kFunction = L"STaskHandover::GetPageNumber";
  CString name;
  int page = 0;
  switch (FindFrontDocument(name)) {
    case Front::kWord:
      _automation.GetWordCurrentPage(page);
      _Log(1, kFunction, __LINE__, L"[%s] GetPageNumber[%d] ", kFunction, page);
      return page;
    case Front::kExcel:
      return 1;
    case Front::kPowerPoint:
      _automation.GetPowerPointCurrentSlide(page);
      return page;
    case Front::kNone:
      break;
  }
  return 0;
}

CString STaskHandover::NewDocumentName(const wchar_t* prefix) {
  SYSTEMTIME now;
  win::GetLocalTime(&now);
  CString name;
  name.Format(L"%s%02d%02d%02d%02d%02d%02d", prefix, now.wYear % 100, now.wMonth, now.wDay, now.wHour,
              now.wMinute, now.wSecond);
  return name;
}

CString STaskHandover::GetOfficeDocumentFullPath() {
  constexpr const wchar_t* kFunction = L"STaskHandover::GetOfficeDocumentFullPath";
  CString name;
  const Front front = FindFrontDocument(name);
  if (name.IsEmpty()) return CString();
  switch (front) {
    case Front::kWord: {
      _Log(1, kFunction, __LINE__, L"==========File Name is===========%s", name.GetString());
      if (name.Find(L".docx") >= 0) {
        _automation.SaveWordDocument();
        return name;
      }
      // A document that could not be saved has no path the phone could open.
      if (_automation.SaveWordDocumentAs(NewDocumentName(L"Document_"), kWordFileFormat) != 0) return CString();
      CString saved;
      if (_automation.GetWordApplication() != 0 || _automation.GetWordDocumentFullName(saved) != 0) return CString();
      return saved;
    }
    case Front::kExcel:
      _Log(1, kFunction, __LINE__, L"==========File Name is===========%s", name.GetString());
      _automation.SaveExcelWorkbook();
      return name;
    case Front::kPowerPoint: {
      _Log(1, kFunction, __LINE__, L"=========File Name is============%s", name.GetString());
      if (name.Find(L".pptx") >= 0) {
        _automation.SavePowerPointPresentation();
        return name;
      }
      if (_automation.SavePowerPointPresentationAs(NewDocumentName(L"Presentation_"), kPowerPointFileFormat) != 0)
        return CString();
      CString saved;
      if (_automation.GetPowerPointApplication() != 0 || _automation.GetPowerPointPresentationFullName(saved) != 0)
        return CString();
      return saved;
    }
    case Front::kNone:
      break;
  }
  return CString();
}
