// The display record that the keyboard-and-mouse channel's TerminalInfo and DisplayChanged
// messages carry, with the routines that write it into a JSON object under construction and
// read it back:  "Resolution": {"Width": w, "Height": h}, "Orientation": "H" or "V".
#pragma once

#include "app/messages/Json.h"

namespace MorvaneKelda {

class ServiceMessageCommon {
 public:
  enum Orientation : int { ORIENTATION_HORIZONTAL = 1, ORIENTATION_VERTICAL = 2, ORIENTATION_INVALID = 3 };

  // Appends "Resolution" and then "Orientation" to the object. An orientation other than
  // horizontal or vertical is logged and fails, with "Resolution" already appended.
  bool EncodeByObject(json::Object& object) const;
  // Appends "Resolution" alone.
  bool EncodeResolution(json::Object& object) const;
  // Reads "Resolution" and "Orientation" from the object's members, in their order; other
  // members are skipped and absent ones leave their fields as they were.
  bool DecodeByObject(const json::Object& object);
  // Reads "Width" and "Height" from a "Resolution" object.
  bool DecodeResolution(const json::Object& resolution);

  int width = 0;   // pixels
  int height = 0;  // pixels
  int orientation = ORIENTATION_VERTICAL;
};

using DisplayInfo = ServiceMessageCommon;

}  // namespace MorvaneKelda
