// The firewall check that the main window's start-up thread runs once: whether the firewall
// already lets this program through both ways, and, when it does not, the firewall rule tool
// portwarden started to add the rules. The caller runs AddFirewall exactly when
// IsFirewallEnabled answers false. The calling thread (the main window's start-up thread).
#pragma once

#include "platform/text/CString.h"

namespace win {
class INetFwRule;
}

class CheckFireWall {
 public:
  // True only when the firewall holds a good inbound and a good outbound rule for the
  // running program and no other rule of it: good is enabled, allowing, and for all three
  // profiles (domain, private, public). The program's path is compared without regard to
  // case. Every failure answers false.
  static bool IsFirewallEnabled();
  // Starts "portwarden" from the program's folder, hidden and not waited for, with
  // `add "<program path>" "<product name>"`. Always 1: whether the tool succeeded is not known.
  static int AddFirewall();

  // What one rule says of the program: 0 a rule of another program, 1 a good inbound rule,
  // 2 a good outbound rule, -1 any other rule of the program (or one that cannot be read).
  static int DumpFWRulesInCollection(const win::INetFwRule& rule, const CString& appFilePath);

 private:
  static bool IsFirewallEnabled_ADV(const CString& appFilePath);
};
