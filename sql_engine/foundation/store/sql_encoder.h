// SQLEncoder: the table encoder as an SQL term, shared by reference between a
// table's data, memo and index files and the statements that name it. It
// wraps an immutable AES or XOR cipher kept outside the compacting heap.
// Contracts: createEncoder gives a new term with one holder, or null for an
// unknown algorithm name; toSQL never writes the key.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/store/table_encoder.h"
#include "sql_engine/foundation/terms/sql_term.h"

namespace lomasql {

class String;

class SQLEncoder : public SQLTerm {
 public:
  explicit SQLEncoder(EncoderRef cipher);
  ~SQLEncoder() override;

  virtual void decrypt(uint8_t* buffer, uint32_t length) { (*cipher_)->decrypt(buffer, length); }
  virtual void encrypt(uint8_t* buffer, uint32_t length) { (*cipher_)->encrypt(buffer, length); }
  virtual const char* name() { return (*cipher_)->name(); }
  // Sets text to the key text (the passphrase completed by the padding text).
  virtual int appendKey(String& text);
  virtual uint32_t blockSize() { return (*cipher_)->blockSize(); }
  // "ENCODED( '", a fixed mask, "', '", the name, "')"; 1.
  int toSQL(String& out) override;
  // The cipher the table files use.
  const EncoderRef& cipher() const { return *cipher_; }

 private:
  // Owned, in system memory: the heap moves this term by copying its bytes,
  // and the shared cipher must not move with it.
  EncoderRef* cipher_;
};

// Null or empty name: XOR; null or empty passphrase: the default passphrase;
// "AES" or "XOR" exactly, else null.
SQLEncoder* createEncoder(const char* name, const char* passphrase);

}  // namespace lomasql
