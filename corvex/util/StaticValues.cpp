#include "corvex/SUtil.h"

void SUtil::SetTextHeight(int height) { _isTextHeight = height; }
int SUtil::GetTextHeight() { return _isTextHeight; }
void SUtil::SetSupportKmsFt(bool supported) { _isSupportKmsFt = supported ? 1 : 0; }
void SUtil::SetKMSDisconnecting(int value) { _isKMSDisconnecting = value; }
int SUtil::GetCountryCodeCount() { return 45; }
void SUtil::PrintPacket(const unsigned char*, int) {}
int SUtil::IsSupportKmsFt() { return _isSupportKmsFt; }
