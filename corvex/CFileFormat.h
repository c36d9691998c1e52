// The media file formats that the system knows, in one process-wide table: for each its
// media type, codec family, format id, one or two extensions, a short name, a file-dialog
// filter text and an enabled flag. Lookups go by the end of a path after lowering it.
//
// The table is empty until FileFormatInitialInitialize fills it (the program calls it once
// at start); until then every lookup finds nothing. It is not guarded: it is filled once and
// then read. All members are static; objects of the class hold nothing.
#pragma once

#include "corvex/CorvexApi.h"
#include "platform/text/CString.h"

// Media types; a format id carries its media type's bit as well as its own.
enum EMediaType : int {
  MEDIA_TYPE_NONE = 0,
  MEDIA_TYPE_AUDIO = 0x1000000,
  MEDIA_TYPE_VIDEO = 0x2000000,
  MEDIA_TYPE_IMAGE = 0x4000000,
  MEDIA_TYPE_TEXT = 0x8000000,
};

// Codec families.
constexpr int CODEC_FAMILY_NONE = 0;
constexpr int CODEC_FAMILY_MPEG = 1;
constexpr int CODEC_FAMILY_MSCODEC = 2;
constexpr int CODEC_FAMILY_OGG = 3;

struct FileFormatEntry {
  int mediaType = 0;
  int codecFamily = 0;
  int formatId = 0;
  CString extension1;  // with the dot
  CString extension2;  // may be empty
  CString name;
  CString filter;
  int enabled = 0;
};

// One entry as GetFileFormat hands it out: the name, zero-terminated, and the enabled flag.
struct _FileFormat {
  wchar_t name[64];
  int flag;
};

class CORVEX_API CFileFormat {
 public:
  static constexpr int kMaxEntries = 50;

  CFileFormat() {}
  ~CFileFormat() {}
  CFileFormat& operator=(const CFileFormat&) { return *this; }

  // Empties the table and inserts the 27 known formats.
  static void FileFormatInitialInitialize();
  // Appends one entry; nothing happens once the table is full. A null text counts as empty.
  static void InsertFileFormat(int media, int family, int formatId, const wchar_t* ext1, const wchar_t* ext2,
                               const wchar_t* name, const wchar_t* filter, int flag);
  // Below mode 2000 only A-Z are lowered; from 2000 on, every letter the runtime knows.
  static void MakeLower(CString& text, int mode);

  // Lookups by path. An entry matches when the lowered path ends with one of its
  // extensions; the first matching entry in table order wins.
  static int RetrieveFileMediaType(CString path);  // its media type, or 0
  static int RetrieveFileCodecType(CString path);  // its format id, or 0
  static bool MatchExtensionMpeg(CString path);
  static bool MatchExtensionMSCodec(CString path);
  // ORs the matching entry's format id and media type into type.
  static void SetMediaType(CString path, int& type);
  // The same, but an entry also matches when its extension ends `skip` characters before
  // the end of the path (tried after the plain match, entry by entry).
  static void SetMediaType(CString path, int& type, int skip);
  // True when an entry of the mask (enabled, when enabledOnly is set) matches; otherwise
  // when acceptCda and the path ends with ".cda", or acceptWav and it ends with ".wav".
  static bool MatchExtension(CString path, int mediaMask, int enabledOnly, int acceptCda, int acceptWav);

  // The name of the last entry whose media type and own format bits (the format id without
  // its media type's bit) both share a bit with id; empty when none does.
  static CString GetMediaTitle(int id);
  // The entries of the mask (0x1000000: exactly the audio ones) as a new array that the
  // caller frees with delete[]; the count, or 0 and no array when none is selected.
  static int GetFileFormat(int mediaMask, _FileFormat** out);

  // Enabled flags by name, and all of them as one option string: two decimal digits with the
  // entry count, then per entry 17 units: the name zero-terminated in 16, then a unit holding
  // 1 or 0. GetFileOptionString needs 2 + 17 x count units of buffer; with less it writes
  // nothing and answers -1, otherwise the count. SetFileOptionString reads no more than
  // `length` units and only whole records.
  static void SetFileOption(const wchar_t* name, int value);
  static int GetFileOptionString(wchar_t* buffer, int bufferSize);
  static void SetFileOptionString(const wchar_t* buffer, int length);

  // The file-dialog filter of the entries of the mask: "All Supported Media Types|" and
  // every pattern, then each entry's filter text and patterns, each part closed by "|", and
  // one more "|". Answers the length written; when the text and its terminator do not fit in
  // bufferSize units, writes an empty text (room permitting) and answers -1.
  static int SetFileDialogDefExt(wchar_t* buffer, int bufferSize, int mediaMask);
  // Every entry's extensions without their dots, joined by "|".
  static CString GetSupportedExtension();

 private:
  static const FileFormatEntry* Match(CString path, int skip);

  // Built when the library loads, before any other of its statics.
  static FileFormatEntry _entries[kMaxEntries];
  static int _count;
};
