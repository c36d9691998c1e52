#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/messages/FileTransfer.h"
#include "app/messages/tests/MessageTestSupport.h"
#include "corvex/SUtil.h"

using namespace MorvaneKelda;
using messages_test::DecodeCase;
using messages_test::EncodeText;
using messages_test::LogCapture;
using messages_test::Parse;
using messages_test::RunDecodeCases;

namespace {

std::string Compact(const std::string& text) { return messages_test::CompactForms({text})[0]; }

class InitFileTransferEncode : public ::testing::Test {
 protected:
  void TearDown() override { SUtil::SetSupportKmsFt(false); }
};

TEST_F(InitFileTransferEncode, Requests) {
  const FileInfo file{L"C:\\Users\\me\\\ubcf4\uace0\uc11c.docx", 0, L"/Phone/DCIM/x.docx", L"C:\\Users\\me"};
  const FileInfo negative{L"C:\\n.bin", -1, L"", L""};
  const struct {
    bool support;
    int fileOperation;
    std::vector<FileInfo> files;
    const char* expected;
    const wchar_t* log;
  } cases[] = {
      {false,
       1,
       {file},
       R"({"TYPE":"REQ","MSG":"InitFileTransfer","PARAM":{"TransferID":3,"DragDropID":-1,"FileOperation":1,)"
       R"("FileTransferErrorCodeFromPC":5,"FileInfo":[{"Name":"C:\\Users\\me\\)"
       "\xeb\xb3\xb4\xea\xb3\xa0\xec\x84\x9c"
       R"(.docx","Size":0}]}})",
       L"Pushing transfer source to : Drag&Drop"},
      {true,
       0,
       {file, negative},
       R"({"TYPE":"REQ","MSG":"InitFileTransfer","PARAM":{"TransferID":3,"DragDropID":77,"FileOperation":0,)"
       R"("FileTransferErrorCodeFromPC":5,"FileInfo":[{"ParentFolder":"C:\\Users\\me","CompletePath":"C:\\Users\\me\\)"
       "\xeb\xb3\xb4\xea\xb3\xa0\xec\x84\x9c"
       R"(.docx","Name":"/Phone/DCIM/x.docx","Size":0},)"
       R"({"ParentFolder":"","CompletePath":"C:\\n.bin","Name":"","Size":18446744073709551615}]}})",
       L"Pushing transfer source to : Copy&Paste"},
      {false,
       1,
       {},
       R"({"TYPE":"REQ","MSG":"InitFileTransfer","PARAM":{"TransferID":3,"DragDropID":-1,"FileOperation":1,)"
       R"("FileTransferErrorCodeFromPC":5,"FileInfo":[{}]}})",
       L"Pushing transfer source to : Drag&Drop"},
  };
  std::vector<std::string> texts;
  for (const auto& c : cases) {
    SUtil::SetSupportKmsFt(c.support);
    LogCapture log;
    MsgInitFileTransfer m(KIND_REQ, 3);
    m.fileOperation = c.fileOperation;
    m.dragDropId = 77;
    m.SetFileList(c.files, 5);
    texts.push_back(EncodeText(m));
    // Written pretty-printed; compared in its compact form.
    EXPECT_NE(std::string::npos, texts.back().find('\n'));
    EXPECT_EQ(c.expected, Compact(texts.back()));
    std::vector<std::wstring> expectedLog = {c.log, c.log};
    if (c.files.empty()) expectedLog = {c.log, L"No files in array.", c.log, L"No files in array."};
    EXPECT_EQ(expectedLog, log.Texts());
  }
  messages_test::ExpectPythonAgrees(texts);
}

TEST_F(InitFileTransferEncode, ResponsesAndTheSharedLogger) {
  LogCapture log;
  MsgInitFileTransfer m(KIND_RESP, 12);
  m.result = true;
  const std::string text = EncodeText(m);
  EXPECT_EQ(R"({"TYPE":"RESP","MSG":"InitFileTransfer","PARAM":{"TransferID":12},"RESULT":true})",
            Compact(text));
  const std::wstring n = std::to_wstring(text.size());
  EXPECT_TRUE(log.HasLineContaining(L"[MorvaneKelda::MsgInitFileTransfer::Encode-("));
  EXPECT_TRUE(log.HasLineContaining(L"Invalid message length(MSGLEN : " + n + L", BUFLEN : 0)"));
  EXPECT_TRUE(log.HasLineContaining(L"Send KMS message(MSGLEN : " + n + L", BUFLEN : " +
                                    std::to_wstring(text.size() + 1) + L", Message :)"));
  // The text itself is a private line, dropped while private logging is off.
  EXPECT_FALSE(log.HasLineContaining(L"\"TransferID\""));

  MsgInitFileTransfer noti(KIND_NOTI, 1);
  log.Clear();
  int length = 5;
  EXPECT_EQ(-1, noti.Encode(nullptr, &length));
  EXPECT_EQ(5, length);
  EXPECT_EQ(std::vector<std::wstring>{L"Invalid message type."}, log.Texts());
}

TEST(InitFileTransferDecode, Cases) {
  const std::vector<DecodeCase> cases = {
      {R"({"TYPE":"REQ","MSG":"InitFileTransfer","PARAM":{"TransferID":21,"DragDropID":"ignored","FileOperation":[0],)"
       R"("FileTransferErrorCodeFromPC":3,"EmptyFolderInfo":["e"],"FileInfo":[{"Name":"a/b/c.txt","Size":10,)"
       R"("ParentFolder":"/a/b","CompletePath":"../../etc/x"}]}})",
       true,
       {}},
      {R"({"TYPE":"RESP","MSG":"InitFileTransfer","PARAM":{"TransferID":4294967298},"RESULT":false,)"
       R"("REASON":{"CODE":409,"Message":"Conflict"}})",
       true,
       {}},
      {R"({})", true, {}},
      {R"({"TYPE":"NOTI"})", false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {R"({"MSG":"DragStart"})", false, {L"Invalid message name(name : DragStart)"}},
      {R"({"MSG":1})", false, {L"Invalid JSON type(Tag : MSG)"}},
      {R"({"TYPE":"REQ","Extra":1})", false, {L"Invalid JSON tag(Tag : Extra)"}},
      {R"({"PARAM":{"FileTransferErrorCodeFromPC":"3"}})",
       false,
       {L"Invalid JSON type(Tag : FileTransferErrorCodeFromPC)", L"DecodeParam() failed."}},
      {R"({"PARAM":{"TransferID":"21"}})",
       false,
       {L"Invalid JSON type(Tag : TransferID)", L"DecodeParam() failed."}},
      {R"({"PARAM":{"EmptyFolderInfo":"e"}})",
       false,
       {L"Invalid JSON type(Tag : EmptyFolderInfo)", L"DecodeParam() failed."}},
      {R"({"PARAM":{"FileInfo":{"Name":"x"}}})",
       false,
       {L"Invalid JSON type(Tag : FileInfo)", L"DecodeParam() failed."}},
      {R"({"PARAM":{"FileInfo":[{"Name":1}]}})",
       false,
       {L"Invalid JSON type(Tag : Name)", L"DecodeFileInfo() failed.", L"DecodeParam() failed."}},
      {R"({"PARAM":{"Other":1}})", false, {L"Invalid JSON tag(Tag : Other)", L"DecodeParam() failed."}},
      {R"({"PARAM":[]})", false, {L"Invalid JSON type(Tag : PARAM)", L"DecodeParam() failed."}},
      {R"({"RESULT":"false"})", false, {L"Invalid JSON type(Tag : RESULT)"}},
      {R"({"REASON":[]})", false, {L"Invalid JSON type(Tag : REASON)"}},
      {R"({"REASON":{"CODE":"x"}})", false, {L"Invalid Code type.(Type : 2)", L"DecodeReason() failed."}},
      {R"([])", false, {L"Invalid JSON type(Tag : InitFileTransfer)"}},
  };
  RunDecodeCases(
      cases, [] { return MsgInitFileTransfer(4, 0); },
      [](size_t i, const MsgInitFileTransfer& m) {
        if (i == 0) {
          EXPECT_EQ(KIND_REQ, m.kind);
          EXPECT_EQ(21, m.transferId);
          EXPECT_EQ(3, m.errorCodeFromPC);
          EXPECT_EQ(1, m.fileOperation);
          EXPECT_EQ(-1, m.dragDropId);
          EXPECT_TRUE(m.emptyFolders.empty());
          ASSERT_EQ(1u, m.files.size());
          // Wire text: the names are made safe where the files are written.
          EXPECT_EQ(CString(L"a\\b\\c.txt"), m.files[0].name);
          EXPECT_EQ(10, m.files[0].size);
          EXPECT_EQ(CString(L"\\a\\b"), m.files[0].parentFolder);
          EXPECT_EQ(CString(L"..\\..\\etc\\x"), m.files[0].completePath);
        }
        if (i == 1) {
          EXPECT_EQ(KIND_RESP, m.kind);
          EXPECT_EQ(2, m.transferId);
          EXPECT_FALSE(m.result);
          EXPECT_EQ(409, m.code);
          EXPECT_EQ(CString(L"Conflict"), m.reason);
        }
        if (i == 2) {
          EXPECT_EQ(4, m.kind);
          EXPECT_EQ(1, m.id);
        }
      });
}

TEST(DecodeFileInfo, Records) {
  const struct {
    const char* json;
    bool ok;
    std::vector<FileInfo> files;
    std::vector<std::wstring> log;
  } cases[] = {
      {"[]", true, {}, {}},
      {R"([{}])", true, {{}}, {}},
      {R"([{"Name":"dir/sub/f.jpg","Size":18446744073709551615,"CompletePath":"","ParentFolder":"x"}])",
       true,
       {{L"dir\\sub\\f.jpg", -1, L"", L"x"}},
       {}},
      {R"([{"Name":"a"},{"Name":"b","Size":0}])", true, {{L"a", 0, L"", L""}, {L"b", 0, L"", L""}}, {}},
      {R"([{"Name":5}])", false, {}, {L"Invalid JSON type(Tag : Name)"}},
      {R"([{"Size":1.5}])", false, {}, {L"Invalid JSON type(Tag : Size)"}},
      {R"([{"Size":"1"}])", false, {}, {L"Invalid JSON type(Tag : Size)"}},
      {R"([{"Date":1}])", false, {}, {L"Invalid JSON tag(Tag : Date)"}},
      {R"([{"name":"x"}])", false, {}, {L"Invalid JSON tag(Tag : name)"}},
      {R"([{"Name":"kept"},"x",{"Name":"never"}])",
       false,
       {{L"kept", 0, L"", L""}},
       {L"Invalid JSON type(Tag : FileInfo)"}},
  };
  for (const auto& c : cases) {
    LogCapture log;
    std::vector<FileInfo> files;
    EXPECT_EQ(c.ok, DecodeFileInfo(Parse(c.json), files)) << c.json;
    ASSERT_EQ(c.files.size(), files.size()) << c.json;
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(c.files[i].name, files[i].name) << c.json;
      EXPECT_EQ(c.files[i].size, files[i].size) << c.json;
      EXPECT_EQ(c.files[i].completePath, files[i].completePath) << c.json;
      EXPECT_EQ(c.files[i].parentFolder, files[i].parentFolder) << c.json;
    }
    EXPECT_EQ(c.log, log.Texts()) << c.json;
  }
}

TEST(FileListNotifications, Decode) {
  const std::vector<DecodeCase> cases = {
      {R"({"TYPE":"NOTI","MSG":"DragStart","PARAM":{"TransferID":8,"FileInfo":[{"Name":"p/q"}]}})", true, {}},
      {R"({"MSG":"DragReady"})", false, {L"Invalid message name(name : DragReady)"}},
      {R"({"TYPE":"REQ"})", false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {R"({"PARAM":{"DragDropID":1}})",
       false,
       {L"Invalid JSON tag(Tag : DragDropID)", L"DecodeParam() failed."}},
      {R"({"PARAM":{"FileInfo":"x"}})",
       false,
       {L"Invalid JSON type(Tag : FileInfo)", L"DecodeParam() failed."}},
      {R"({"RESULT":true,"REASON":{"CODE":1,"Message":"m"}})", true, {}},
      {R"({"Extra":1})", false, {L"Invalid JSON tag(Tag : Extra)"}},
      {R"("DragStart")", false, {L"Invalid JSON type(Tag : DragStart)"}},
  };
  RunDecodeCases(
      cases, [] { return MsgDragStart(); },
      [](size_t i, const MsgDragStart& m) {
        if (i == 0) {
          EXPECT_EQ(8, m.transferId);
          ASSERT_EQ(1u, m.files.size());
          EXPECT_EQ(CString(L"p\\q"), m.files[0].name);
        }
        if (i == 5) {
          EXPECT_TRUE(m.result);
          EXPECT_EQ(1, m.code);
        }
      });

  // The twins differ only in their names; a list grows with every decode.
  LogCapture log;
  MsgClipboardFileCopyStart clip;
  MsgDefaultDownloadStart download;
  const char* clipText =
      R"({"TYPE":"NOTI","MSG":"ClipboardFileCopyStart","PARAM":{"FileInfo":[{"Name":"a"}]}})";
  EXPECT_TRUE(clip.Decode(Parse(clipText)));
  EXPECT_TRUE(clip.Decode(Parse(clipText)));
  EXPECT_EQ(2u, clip.files.size());
  EXPECT_EQ(10, clip.id);
  EXPECT_TRUE(
      download.Decode(Parse(R"({"TYPE":"NOTI","MSG":"SendFileBrowserList","PARAM":{"TransferID":2}})")));
  EXPECT_EQ(11, download.id);
  EXPECT_FALSE(download.Decode(Parse(R"({"MSG":"ClipboardFileCopyStart"})")));
  int length = 9;
  EXPECT_EQ(-1, clip.Encode(nullptr, &length));
  EXPECT_EQ(9, length);
}

TEST(DragReady, AcceptsAnythingAndWritesNothing) {
  LogCapture log;
  for (const char* text : {R"({"TYPE":"REQ","MSG":"Other","X":[]})", "[]", "7"}) {
    MsgDragReady m;
    EXPECT_TRUE(m.Decode(Parse(text)));
    EXPECT_EQ(9, m.id);
    EXPECT_EQ(KIND_NOTI, m.kind);
    char buffer[4] = {'a', 'b', 'c', 0};
    int length = 4;
    EXPECT_EQ(0, m.Encode(buffer, &length));
    EXPECT_STREQ("abc", buffer);
    EXPECT_EQ(4, length);
  }
  EXPECT_TRUE(log.Texts().empty());
}

TEST(SendMeNextFile, BothNamesOfOneObject) {
  LogCapture log;
  MsgSendMeNextFile m(6);
  m.fileName = L"C:\\Temp\\\u00e9t\u00e9 \"1\".txt";
  const std::string next = EncodeText(m);
  int length = 0;
  ASSERT_EQ(-1, m.EncodeCanceledNextFile(nullptr, &length));
  std::string cancelled(size_t(length) + 1, '\0');
  int size = length + 1;
  ASSERT_EQ(length, m.EncodeCanceledNextFile(cancelled.data(), &size));
  cancelled.resize(size_t(length));
  EXPECT_EQ(
      "{\"TYPE\":\"NOTI\",\"MSG\":\"SendMeNextFile\",\"PARAM\":{\"TransferID\":6,"
      "\"Name\":\"C:\\\\Temp\\\\\xc3\xa9t\xc3\xa9 \\\"1\\\".txt\"}}",
      next);
  std::string expected = next;
  expected.replace(expected.find("SendMeNextFile"), 14, "CanceledNextFile");
  EXPECT_EQ(expected, cancelled);
  messages_test::ExpectPythonAgrees({next, cancelled});
  // Only the size queries are logged.
  EXPECT_EQ(2u, log.Texts().size());

  log.Clear();
  EXPECT_FALSE(m.Decode(Parse(next)));
  EXPECT_TRUE(log.Texts().empty());
  m.kind = KIND_REQ;
  length = 0;
  EXPECT_EQ(-1, m.Encode(nullptr, &length));
  EXPECT_EQ(-1, m.EncodeCanceledNextFile(nullptr, &length));
  EXPECT_EQ(0, length);
  EXPECT_EQ((std::vector<std::wstring>{L"Invalid message type.", L"Invalid message type."}), log.Texts());
}

}  // namespace
