// Any bytes as the reply of the update, notice and error-report services, read the way each
// reply is read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corvex/SUtil.h"
#include "corvex/web/ServiceReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string reply(reinterpret_cast<const char*>(data), size);
  for (const char* key : {"resultMessage", "version", "downloadUrl", "isMandatory"})
    (void)SUtil::getjsonevalue(reply, key);
  const CString notice = SUtil::ConvertstringTowstring(reply);
  (void)SUtil::ParseCarriageReturnString(notice);
  (void)SUtil::GetJsonValueOfNoticeField(notice, L"title", L"contents");
  (void)corvex::ErrorReportOutcome(reply);
  return 0;
}
