// The PC keyboard's function keys as the hot keys know them.
#pragma once

namespace corvex::settings {

// 1 to 12 for the scan codes of F1 to F12 (0x3B to 0x44, 0x57, 0x58); 0 for any other code.
int FunctionKeyNumber(int scanCode);

}  // namespace corvex::settings
