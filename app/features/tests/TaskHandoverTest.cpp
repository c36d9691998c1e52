// The document handover (which office document is in front, its page and saved path, opening
// a handed-over document at its page) on a scripted office automation, and the task facade's
// choice of channel and its guards on a recording host.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app/features/FeatureHost.h"
#include "app/features/SNuskLogManager.h"
#include "app/features/STaskController.h"
#include "app/features/STaskHandover.h"
#include "app/features/tests/FeatureFakes.h"
#include "corvex/SUtil.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"

namespace {

std::string Narrow(const CString& text) { return win::WideToUtf8(text.str()); }

// An office suite: what each program has open and which calls fail. Records every call that
// changes something.
class ScriptedOffice : public features::IOfficeAutomation {
 public:
  bool wordRunning = false, excelRunning = false, powerPointRunning = false;
  CString wordName, excelName, powerPointName;
  CString excelTitle;  // the title of the spreadsheet window that has the application
  int wordPage = 0, slide = 0;
  int saveAsResult = 0;
  std::vector<std::string> calls;

  int OpenDocumentAtPage(const CString& path, const CString& page) override {
    return Done("open " + Narrow(path) + " at " + Narrow(page));
  }
  int GetWordApplication() override { return wordRunning ? 0 : -1; }
  int GetWordDocumentFullName(CString& name) override { return Read(wordRunning, wordName, name); }
  int GetWordCurrentPage(int& page) override { return Read(wordRunning, wordPage, page); }
  int SaveWordDocument() override { return Done("save word"); }
  int SaveWordDocumentAs(const CString& name, int format) override {
    return SaveAs("save word as ", name, format, L".docx", wordName);
  }
  int GetExcelApplication(const CString& title) override { return excelRunning && title == excelTitle ? 0 : -1; }
  int GetExcelWorkbookFullName(CString& name) override { return Read(excelRunning, excelName, name); }
  int SaveExcelWorkbook() override { return Done("save workbook"); }
  int GetPowerPointApplication() override { return powerPointRunning ? 0 : -1; }
  int GetPowerPointPresentationFullName(CString& name) override {
    return Read(powerPointRunning, powerPointName, name);
  }
  int GetPowerPointCurrentSlide(int& index) override { return Read(powerPointRunning, slide, index); }
  int SavePowerPointPresentation() override { return Done("save presentation"); }
  int SavePowerPointPresentationAs(const CString& name, int format) override {
    return SaveAs("save presentation as ", name, format, L".pptx", powerPointName);
  }

 private:
  int Done(std::string call) {
    calls.push_back(std::move(call));
    return 0;
  }
  // A saved document is named in "/docs".
  int SaveAs(const char* call, const CString& name, int format, const wchar_t* extension, CString& fullName) {
    calls.push_back(call + Narrow(name) + " " + std::to_string(format));
    if (saveAsResult == 0) fullName = L"/docs/" + name + extension;
    return saveAsResult;
  }
  template <typename T>
  static int Read(bool running, const T& have, T& out) {
    if (!running) return -1;
    out = have;
    return 0;
  }
};

class TaskHandoverTest : public ::testing::Test {
 protected:
  void SetUp() override { STaskHandover::ClearFrontOfficeLists(); }
  void TearDown() override { STaskHandover::ClearFrontOfficeLists(); }
  std::string MakeFile(const char* name) {
    const std::string path = Narrow(SUtil::GetUserTempFolder()) + name;
    std::ofstream(path) << "doc";
    return path;
  }

  ScriptedOffice office;
  STaskHandover handover{office};
};

TEST_F(TaskHandoverTest, AHandedOverDocumentOpensAtItsPageAndAtLeastAtPageOne) {
  const std::string path = MakeFile("report.docx");
  handover.SetDocumentPath(win::Utf8ToWide(path).c_str());
  const struct {
    int stored;
    const char* opened;
  } cases[] = {{0, "1"}, {-3, "1"}, {1, "1"}, {7, "7"}};
  for (const auto& c : cases) {
    handover.SetPageNumber(c.stored);
    office.calls.clear();
    EXPECT_TRUE(handover.OpenHandoverDocument());
    EXPECT_EQ(std::vector<std::string>{"open " + path + " at " + c.opened}, office.calls) << c.stored;
  }

  // An empty path in the handover means the stored document; another path opens that one.
  const std::string other = MakeFile("slides.pptx");
  office.calls.clear();
  handover.OpenHandover(CString());
  handover.OpenHandover(win::Utf8ToWide(other).c_str());
  EXPECT_EQ((std::vector<std::string>{"open " + path + " at 7", "open " + other + " at 7"}), office.calls);
}

TEST_F(TaskHandoverTest, APathThatDoesNotExistOpensNothing) {
  const CString missing = (SUtil::GetUserTempFolder() + L"gone.docx");
  EXPECT_FALSE(handover.OpenOfficeDocument(missing));
  handover.SetDocumentPath(missing);
  EXPECT_FALSE(handover.OpenHandoverDocument());
  EXPECT_FALSE(handover.OpenHandoverDocument());
  handover.OpenHandover(CString());
  EXPECT_TRUE(office.calls.empty());
}

TEST_F(TaskHandoverTest, WithNoProgramInFrontThereIsNoDocument) {
  office.wordRunning = office.excelRunning = office.powerPointRunning = true;
  office.wordName = L"/docs/a.docx";
  EXPECT_FALSE(handover.IsOfficeDocumentActive());
  EXPECT_EQ(0, handover.GetPageNumber());
  EXPECT_TRUE(handover.GetOfficeDocumentFullPath().IsEmpty());

  // A program in front that is not running, or another program, is no document either.
  STaskHandover::AddFrontOfficeProgram(STaskHandover::kPowerPoint);
  office.powerPointRunning = false;
  EXPECT_FALSE(handover.IsOfficeDocumentActive());
  STaskHandover::AddFrontOfficeProgram(L"Notepad");
  EXPECT_FALSE(handover.IsOfficeDocumentActive());
  EXPECT_TRUE(office.calls.empty());
}

TEST_F(TaskHandoverTest, TheWordProcessorsDocumentIsSavedInPlaceOrAsANewDocx) {
  STaskHandover::AddFrontOfficeProgram(STaskHandover::kExcel);
  STaskHandover::AddFrontOfficeProgram(STaskHandover::kWord);  // the last one is in front
  office.wordRunning = true;
  office.wordPage = 4;
  office.wordName = L"/docs/report.docx";
  EXPECT_TRUE(handover.IsOfficeDocumentActive());
  EXPECT_EQ(4, handover.GetPageNumber());
  EXPECT_EQ("/docs/report.docx", Narrow(handover.GetOfficeDocumentFullPath()));
  EXPECT_EQ(std::vector<std::string>{"save word"}, office.calls);

  office.calls.clear();
  office.wordName = L"Document1";  // never saved
  EXPECT_TRUE(std::regex_match(Narrow(handover.GetOfficeDocumentFullPath()),
                               std::regex("/docs/Document_[0-9]{12}\\.docx")));
  ASSERT_EQ(1u, office.calls.size());
  EXPECT_TRUE(std::regex_match(office.calls[0], std::regex("save word as Document_[0-9]{12} 12")));

  // Not saved: no path the phone could open.
  office.wordName = L"Document2";
  office.saveAsResult = -5;
  EXPECT_TRUE(handover.GetOfficeDocumentFullPath().IsEmpty());
}

TEST_F(TaskHandoverTest, TheFrontSpreadsheetIsFoundByItsTitleAndSavedInPlace) {
  STaskHandover::AddFrontOfficeProgram(STaskHandover::kExcel);
  STaskHandover::AddFrontSpreadsheetTitle(L"old.xlsx - Excel");
  STaskHandover::AddFrontSpreadsheetTitle(L"budget.xlsx - Excel");
  office.excelRunning = true;
  office.excelTitle = L"budget.xlsx - Excel";
  office.excelName = L"/docs/budget.xlsx";
  EXPECT_EQ(1, handover.GetPageNumber());
  EXPECT_EQ("/docs/budget.xlsx", Narrow(handover.GetOfficeDocumentFullPath()));
  EXPECT_EQ(std::vector<std::string>{"save workbook"}, office.calls);

  office.excelTitle = L"renamed.xlsx - Excel";
  EXPECT_FALSE(handover.IsOfficeDocumentActive());
}

TEST_F(TaskHandoverTest, ThePresentationGivesItsSlideAndIsSavedInPlaceOrAsANewPptx) {
  STaskHandover::AddFrontOfficeProgram(STaskHandover::kPowerPoint);
  office.powerPointRunning = true;
  office.slide = 9;
  office.powerPointName = L"/docs/deck.pptx";
  EXPECT_EQ(9, handover.GetPageNumber());
  EXPECT_EQ("/docs/deck.pptx", Narrow(handover.GetOfficeDocumentFullPath()));
  office.powerPointName = L"/docs/old.ppt";
  EXPECT_TRUE(std::regex_match(Narrow(handover.GetOfficeDocumentFullPath()),
                               std::regex("/docs/Presentation_[0-9]{12}\\.pptx")));
  ASSERT_EQ(2u, office.calls.size());
  EXPECT_EQ("save presentation", office.calls[0]);
  EXPECT_TRUE(std::regex_match(office.calls[1], std::regex("save presentation as Presentation_[0-9]{12} 24")));
}

// --- The task facade ---------------------------------------------------------------------------

class RecordingTaskHost : public features::ITaskHost {
 public:
  bool subLogic = true, kmsConnected = true, scanning = false;
  std::vector<std::string> calls;
  bool HasDeviceSubLogic() override { return subLogic; }
  SMediaShareSubLogic* GetMediaShareSubLogic() override { return nullptr; }
  void SendIDCMessage_OfficeShareRequest() override { calls.push_back("idc request"); }
  void SendIDCMessage_OfficeShareStart() override { calls.push_back("idc start"); }
  void SendOfficeShrRequest() override { calls.push_back("kms request"); }
  void SendOfficeShrStart() override { calls.push_back("kms start"); }
  bool IsKmsConnected() override { return kmsConnected; }
  bool IsScanningDropFiles() override { return scanning; }
  void SetPhoneScreenDroppedFiles(const std::vector<CString>& paths) override {
    std::string line = "drop";
    for (const CString& p : paths) line += " " + Narrow(p);
    calls.push_back(line);
  }
  int GetHaveLongFileNameCount() override { return 3; }
  void ClearFileSendCount() override { calls.push_back("clear"); }
};

class UsageHost : public features_test::StubFeatureHost {
 public:
  explicit UsageHost(SNuskLogManager& usage) : _usage(usage) {}
  SNuskLogManager* GetNuskLogManager() override { return &_usage; }

 private:
  SNuskLogManager& _usage;
};

class TaskControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    usage.SetEnabled(true);
    STaskController::SetHost(&host);
    features::SetFeatureHost(&featureHost);
  }
  void TearDown() override {
    STaskController::SetHost(nullptr);
    features::SetFeatureHost(nullptr);
  }
  RecordingTaskHost host;
  features_test::RecordingUsageLink link;
  SNuskLogManager usage{link};
  UsageHost featureHost{usage};
};

TEST_F(TaskControllerTest, ThePhoneScreenModeAsksOverTheCommandChannelAndAnyOtherOverTheLink) {
  STaskController::SendTaskShareExport(1);
  STaskController::SendTaskShareStart(1);
  STaskController::SendTaskShareExport(0);
  STaskController::SendTaskShareStart(2);
  EXPECT_EQ((std::vector<std::string>{"idc request", "idc start", "kms request", "kms start"}), host.calls);

  host.calls.clear();
  host.subLogic = false;  // no phone
  STaskController::SendTaskShareExport(1);
  STaskController::SendTaskShareStart(0);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(TaskControllerTest, ADropOnThePhoneScreenIsScannedOnlyWhileTheLinkIsConnected) {
  host.kmsConnected = false;
  STaskController::KMSFileTransfer_PSSFrame_SetDroppedFiles({L"/a", L"/b"});
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(link.records.empty());

  host.kmsConnected = true;
  STaskController::KMSFileTransfer_PSSFrame_SetDroppedFiles({L"/a", L"/b"});
  EXPECT_EQ(std::vector<std::string>{"drop /a /b"}, host.calls);
  EXPECT_EQ(std::vector<std::string>{"Vexa80 PSS -1"}, link.records);

  EXPECT_EQ(3, STaskController::KMSFileTransfer_GetLongFileNameCount());
  STaskController::KMSFileTransfer_ClearCount();
  EXPECT_FALSE(STaskController::KMSFileTransfer_IsFileScanRunning());
  host.scanning = true;
  EXPECT_TRUE(STaskController::KMSFileTransfer_IsFileScanRunning());

  STaskController::SetHost(nullptr);  // nothing above: nothing done
  STaskController::KMSFileTransfer_PSSFrame_SetDroppedFiles({L"/c"});
  EXPECT_FALSE(STaskController::KMSFileTransfer_IsFileScanRunning());
  EXPECT_EQ(0, STaskController::KMSFileTransfer_GetLongFileNameCount());
  EXPECT_EQ((std::vector<std::string>{"drop /a /b", "clear"}), host.calls);
}

TEST_F(TaskControllerTest, ThePictureFolderGoesWithItsContentOnlyWhileAPhoneIsConnected) {
  const std::string folder = Narrow(SUtil::GetUserTempFolderPictureInsert(0, 0));
  const std::string picture = Narrow(SUtil::GetUserTempFolderPictureInsert(1, 1)) + "p.jpg";
  ASSERT_TRUE(win::fs::MakeDirectories(picture.substr(0, picture.rfind('/'))));
  std::ofstream(picture) << "jpg";

  host.subLogic = false;
  STaskController::DeleteFolderPictureInsert();
  EXPECT_GE(win::fs::FileSize(picture), 0);

  host.subLogic = true;
  STaskController::DeleteFolderPictureInsert();
  EXPECT_FALSE(win::fs::IsDirectory(folder));
  STaskController::DeleteFolderPictureInsert();  // and again, with no folder
}

TEST_F(TaskControllerTest, UsageEntriesGoToTheUsageLogWhenThereIsOne) {
  STaskController::SetSingleUsageLog(L"Vexa12", L"x", 5);
  features::SetFeatureHost(nullptr);
  STaskController::SetSingleUsageLog(L"Vexa13", L"y", 6);
  EXPECT_EQ(std::vector<std::string>{"Vexa12 x 5"}, link.records);
}

}  // namespace
