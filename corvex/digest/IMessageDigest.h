// A message digest fed in pieces: AddData as often as needed, then FinalDigest, which also
// starts the object over for the next message.
#pragma once

class IMessageDigest {
 public:
  virtual ~IMessageDigest() = default;
  virtual void AddData(const void* data, unsigned length) = 0;
  virtual void FinalDigest(char* out) = 0;
  virtual void Reset() = 0;
  virtual void Transform(const unsigned char* block) = 0;
};
