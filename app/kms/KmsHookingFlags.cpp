#include "app/kms/IKmsRequestHosts.h"

std::atomic<int> IsKMSFileTransferHooking{0};
std::atomic<int> IsPSSFileTransferHooking{0};
