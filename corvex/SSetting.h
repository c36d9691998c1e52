// A settings document in a small XML file: a root element, one element per section and, in
// each section, one element per key whose text is the value.
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <Setting>
//       <MusicPlayer>
//           <VolumeValue>50</VolumeValue>
//
// The document is held in memory as sections in name order, each a SettingChild of keys in
// key order (both ordered by their UTF-16 units, case-sensitive), and written back whole.
// A missing file is first made from one of two built-in templates. Nothing is guarded:
// callers keep to one thread at a time.
#pragma once

#include <map>
#include <optional>

#include "corvex/CorvexApi.h"
#include "platform/text/CString.h"

// Orders names by their UTF-16 code units, as the document's maps do.
struct CORVEX_API SettingNameOrder {
  bool operator()(const CString& a, const CString& b) const;
};

class CORVEX_API SettingChild {
 public:
  SettingChild();
  SettingChild(const SettingChild& other);
  SettingChild& operator=(const SettingChild& other);
  ~SettingChild();

  // Inserts; an existing key keeps its value. A null key is ignored, a null value is empty.
  void Add(const wchar_t* key, const wchar_t* value);
  // 1 when the key was there, else 0.
  int Remove(const wchar_t* key);
  // The value, or an empty text when the key is missing.
  CString GetValue(const wchar_t* key) const;
  // Replaces the value of an existing key: 1, or 0 (and nothing added) when it is missing.
  int Update(const wchar_t* key, const wchar_t* value);
  // Replaces all entries by a copy of the other's.
  void Copy(const SettingChild& other);

  const std::map<CString, CString, SettingNameOrder>& Entries() const { return _entries; }

 private:
  std::map<CString, CString, SettingNameOrder> _entries;
};

class CORVEX_API SSetting {
 public:
  SSetting();
  // The copy has its own copies of the sections and the same path.
  SSetting(const SSetting& other);
  SSetting& operator=(const SSetting& other);
  ~SSetting();

  // Destroys the process-wide instance of AfxGetSetting and forgets it.
  static void ExitSetting();

  // Makes the file from template 4000 (which = 0) or 4001 when it does not exist, remembers
  // the path and adds the file's sections to those in memory (a section already there keeps
  // its entries; a key repeated in a section keeps its first value). 1 when the file was
  // parsed; 0 otherwise, with the sections as they were.
  int Load(const wchar_t* path, int which);
  // Writes the whole document to the path of the last Load. 1 when it was written; 0 when the
  // file could not be written, or when a section or key name is no XML name (the file is then
  // left as it was: such a name would make the whole document unreadable).
  int Save();

  // Inserts a copy of the child; an existing section is left unchanged.
  void Add(const wchar_t* name, const SettingChild& child);
  int Remove(const wchar_t* name);  // 1 when it was there, else 0
  void ClearList();
  // Iteration in name order: the first section (or null), then each next one, then null.
  // Removing sections meanwhile is safe: GetNext goes on after the name it stopped at.
  SettingChild* GetFirstPosition();
  SettingChild* GetNext();
  SettingChild* GetSettingChild(const wchar_t* name);

  // These work on the process-wide instance, whatever object they are called on.
  static SettingChild* GetSettingChildNode(CString name);
  // When the section exists: stores the key's value (empty when the key is missing) and
  // answers 1; else 0.
  static int GetSettingValue(CString section, CString key, CString* value);
  // When the section exists: answers 1 and, when the value is not empty, stores its leading
  // decimal number; else 0.
  static int GetSettingValue(CString section, CString key, int* value);
  // When the section and the key exist: replaces the value and answers Save(); else 0.
  static int UpdateSettingValue(CString section, CString key, CString value);
  static int UpdateSettingValue(CString section, CString key, int value);

 private:
  // Writes template 4000 (which = 0) or 4001 to the path: 1 when the file was made, 0 when
  // the template is missing or the file could not be written (nothing is left behind).
  static int CreatXMLFile(const wchar_t* path, int which);

  std::map<CString, SettingChild, SettingNameOrder> _sections;
  std::optional<CString> _position;  // name of the section GetNext goes on after
  CString _path;
};

// The process-wide document, created empty on the first call.
CORVEX_API SSetting* AfxGetSetting();
