// A list of file paths on the clipboard, put there the way the shell's file copy does and
// read back, optionally keeping only the files of one media type.
//
// The paths go in a file-drop block of 8-bit paths (the "ANSI" code page, UTF-8 here, so no
// path loses a character) under CF_HDROP, or under format 19 when an extra text goes with
// them; the extra text is then the block's first entry, where the reader takes it from.
// Reading accepts wide and 8-bit blocks and keeps every path whole, however long. With a
// display the clipboard is the desktop's: other programs see the list as file URIs, and
// file URIs they placed come back as paths. An object is used by one thread at a time.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "corvex/CFileFormat.h"
#include "corvex/CorvexApi.h"
#include "platform/text/CString.h"

class CORVEX_API ClipboardManager {
 public:
  // The format of a block that carries an extra text first.
  static constexpr unsigned int kFormatWithExtra = 19;

  ClipboardManager();
  ClipboardManager(const ClipboardManager& other);
  ClipboardManager& operator=(const ClipboardManager& other);
  ~ClipboardManager();

  // Puts the paths (and, when not empty, the extra text) on the clipboard. 1 when they are
  // there; 0 when the block could not be built, the clipboard could not be opened (another
  // thread holds it) or the data could not be placed.
  int SetFileList(std::list<CString> files, CString extra);
  int SetFileList(std::vector<CString> files, CString extra);
  // Appends the clipboard's paths whose media type has every bit of type (0: every path) to
  // files; a block under format 19 gives its first entry to extra instead. 1 when a list was
  // read; 0 when the clipboard could not be opened, holds no file list or its data cannot
  // be had.
  int GetFileList(std::list<CString>& files, CString& extra, EMediaType type);
  int GetFileList(std::vector<CString>& files, CString& extra, EMediaType type);
  // 1 when the clipboard holds at least one file of the type, else 0.
  int CheckPasteFile(EMediaType type);

 private:
  // Builds the block for these entries, from nothing: the names and size of an earlier call
  // are dropped. 0 when it cannot be had.
  int CreateBuffer(const std::list<CString>& files);

  int _size = 0;
  std::vector<unsigned char> _block;
  std::list<std::string> _names;
};
