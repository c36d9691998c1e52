// The replies of the maker's services, read where they are not plain text searches (those are
// SUtil::getjsonevalue and its neighbours).
#pragma once

#include <string>

#include "corvex/SWebApi.h"

namespace corvex {

// The error-report service's answer: a JSON object, accepted without "RC" or with "RC" 0;
// anything else (no JSON object, "RC" no unsigned number or not 0) is refused, logged.
WEBAPI_ERROR ErrorReportOutcome(const std::string& reply);

}  // namespace corvex
