// A stand-in of the peer-to-peer library for the crash tests: a frame of a module of that
// name on the crashing stack.
extern "C" __attribute__((visibility("default"), noinline)) void PeerweaveCallBack(void (*call)(int), int value) {
  call(value);
  // Not a tail call: this frame stays on the stack.
  asm volatile("" ::: "memory");
}
