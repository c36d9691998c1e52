// Pango matches fonts on a thread of its own and drops a match that arrives after its
// cache has moved on, so fontconfig patterns are lost now and then, a few kilobytes a
// process. The leak checker of sanitized builds is told to pass over memory that only
// fontconfig allocated; everything of ours is still checked.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
