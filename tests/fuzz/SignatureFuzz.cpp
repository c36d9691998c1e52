// Any bytes as the signature file beside a downloaded program. Nobody can forge the maker's
// signature, so no input may verify; each answer is one the check documents.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "corvex/SSignedFile.h"
#include "corvex/SUtil.h"
#include "platform/text/Convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string program = [] {
    static const uint8_t kProgram[] = "#!/bin/sh\necho kelda\n";
    return fuzz::WriteInput("program", kProgram, sizeof(kProgram) - 1);
  }();
  fuzz::WriteInput("program.sig", data, size);
  const long status = SUtil::GetVerifySignature(CString(win::Utf8ToWide(program)));
  if (status == 0) fuzz::Violated("a made-up signature verified");
  if (status != corvex::TRUST_E_NOSIGNATURE && status != corvex::TRUST_E_BAD_DIGEST &&
      status != corvex::TRUST_E_PROVIDER_UNKNOWN && status != 1)
    fuzz::Violated("an answer the check does not document");
  return 0;
}
