// The office-insertion part of the device logic: finds the office window under the cursor and
// inserts received pictures into its document. The receive handler of the keyboard-and-mouse
// link is given one to tell which received files are pictures for an office drop.
//
// Threads: the UI thread and the link's notify thread.
#pragma once

#include "platform/text/CString.h"

class IInsertItemDelegate {
 public:
  virtual ~IInsertItemDelegate() = default;
  // True when an office window is under the cursor; programType is 0 word processor,
  // 1 spreadsheet, 2 presentation, 3 none.
  virtual bool FindOfficeWindow(int& programType, bool activate) = 0;
  // 0, or a negative failure code of the office program.
  virtual int InsertPictureByType(const CString& picturePath, int programType) = 0;
  virtual bool IsPictureFile(const CString& fileName) = 0;
};
