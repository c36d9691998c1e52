#include "corvex/Log.h"
#include "corvex/SSignedFile.h"
#include "corvex/SUtil.h"

long SUtil::GetVerifySignature(CString filePath) {
  SSignedFile file;
  return file.Open(filePath);
}

bool DFP_GetVerifySignature(const wchar_t* filePath) {
  const long result = SUtil::GetVerifySignature(filePath ? CString(filePath) : CString());
  if (result == 0) return true;
  _Log(1, L"DFP_GetVerifySignature", __LINE__, L"Error on verifying signature : %d", int(result));
  return false;
}
