// portwarden add <program path> <rule name>
// portwarden delete <program path> <rule name>
//
// Adds (or removes) the firewall rules that let the program through in both directions.
// Exit code 0 when it did, or when the arguments ask for nothing it knows; 2 when adding or
// removing failed. What it did goes to the debugger output only.
#include <string>

#include "SFirewallManager.h"
#include "platform/text/Convert.h"

int main(int argc, char** argv) {
  _Log(0, L"main", __LINE__, L"[MorvaneKelda] portwarden.exe Running!");
  if (argc != 4) return 0;
  const std::string operation = argv[1];
  if (operation != "add" && operation != "delete") return 0;
  SFirewallManager manager(win::Utf8ToWide(argv[3]), win::Utf8ToWide(argv[2]));
  const win::HRESULT hr = operation == "add" ? manager.AddFirewall() : manager.DeleteFirewall();
  return hr < 0 ? 2 : 0;
}
