// The office document that travels between the phone and the PC: a document the phone handed
// over opens at the page the user was on, and the PC tells which office document the user has
// in front, at which page and where it is stored (saving it first when needed), so that the
// phone can continue with it.
//
// The office programs are driven through features::IOfficeAutomation. Which program is in
// front comes from a process-wide list of program display names (its last entry), and which
// spreadsheet from a list of front spreadsheet window titles; while they are empty every query
// reports no document.
//
// Threads: the device sub logic's (the path and page) and the caller's of the queries; the
// stored path and page are under a lock, the lists under one of their own.
#pragma once

#include <mutex>

#include "platform/text/CString.h"

namespace features {

// The automation of the office programs that the handover uses. Each query answers an
// automation result (0 success, negative failure) and fills its output only on success.
class IOfficeAutomation {
 public:
  virtual ~IOfficeAutomation() = default;
  // Opens the document in the program its path names (.doc/.docx, .ppt/.pptx, .xls/.xlsx), at
  // the page (or slide) text.
  virtual int OpenDocumentAtPage(const CString& path, const CString& page) = 0;

  // The running word processor (made the known application) and its active document.
  virtual int GetWordApplication() = 0;
  virtual int GetWordDocumentFullName(CString& fullName) = 0;
  virtual int GetWordCurrentPage(int& page) = 0;
  virtual int SaveWordDocument() = 0;
  virtual int SaveWordDocumentAs(const CString& name, int fileFormat) = 0;

  // The spreadsheet application of the window of that title and its active workbook.
  virtual int GetExcelApplication(const CString& windowTitle) = 0;
  virtual int GetExcelWorkbookFullName(CString& fullName) = 0;
  virtual int SaveExcelWorkbook() = 0;

  // The running presentation program and its active presentation.
  virtual int GetPowerPointApplication() = 0;
  virtual int GetPowerPointPresentationFullName(CString& fullName) = 0;
  virtual int GetPowerPointCurrentSlide(int& slide) = 0;
  virtual int SavePowerPointPresentation() = 0;
  virtual int SavePowerPointPresentationAs(const CString& name, int fileFormat) = 0;
};

}  // namespace features

class ITaskHandoverDelegate {
 public:
  virtual void OpenHandover(CString path) = 0;

 protected:
  ~ITaskHandoverDelegate() = default;
};

class STaskHandover : public ITaskHandoverDelegate {
 public:
  static constexpr const wchar_t* kWord = L"Microsoft Word";
  static constexpr const wchar_t* kExcel = L"Microsoft Excel";
  static constexpr const wchar_t* kPowerPoint = L"Microsoft PowerPoint";
  // The file formats of a document saved under a new name: .docx and .pptx.
  static constexpr int kWordFileFormat = 12;
  static constexpr int kPowerPointFileFormat = 24;

  explicit STaskHandover(features::IOfficeAutomation& automation);
  virtual ~STaskHandover() = default;

  // A path opens that document; an empty one the handed-over document.
  void OpenHandover(CString path) override;
  // The handed-over document at the stored page (at least 1); false when it does not exist.
  bool OpenHandoverDocument();
  bool OpenOfficeDocument(const CString& path);

  bool IsOfficeDocumentActive();
  // The word processor's page, 1 for a spreadsheet, the presentation's slide; 0 without one.
  int GetPageNumber();
  // The path of the document in front, saved first; empty without one.
  CString GetOfficeDocumentFullPath();

  // Stored from the phone's handover.
  void SetDocumentPath(const CString& path);
  CString GetDocumentPath() const;
  void SetPageNumber(int page);
  int GetStoredPageNumber() const;

  // The process-wide lists that tell which office program and spreadsheet window are in
  // front: their last entries count.
  static void AddFrontOfficeProgram(const CString& displayName);
  static void AddFrontSpreadsheetTitle(const CString& title);
  static void ClearFrontOfficeLists();

 private:
  enum class Front { kNone, kWord, kExcel, kPowerPoint };
  // The program in front whose application and document name can be read; the name with it.
  Front FindFrontDocument(CString& fullName);
  bool OpenAtStoredPage(const CString& path);
  // "<prefix><local time %y%m%d%H%M%S>".
  static CString NewDocumentName(const wchar_t* prefix);

  features::IOfficeAutomation& _automation;
  mutable std::mutex _lock;
  int _pageNumber = 0;
  CString _documentPath;
};
