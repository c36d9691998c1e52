// The usage report of one install or uninstall. Installer's thread.
#pragma once

#include <string>

namespace setupix {

// The PC's identity text: the hardware address of the last adapter that has one, "%02X"
// bytes joined with ":"; empty when there is none.
std::string GetMacAddressText();

// The report's JSON text (JsonCpp's styled form).
std::string UsageDocument(int event, const std::wstring& version, int demo);

// The usage endpoint, "/usage/" on the server that the machine-wide `UsageServerUrl` names
// (an https base address, written by the deployment where a user's programs cannot change
// it), else on the built-in one.
std::wstring UsageEndpoint();

}  // namespace setupix
