// Table encoders: AES-128 (ECB over 16-byte blocks) and repeating-key XOR,
// made from an algorithm name and a passphrase. One encoder is shared by a
// table's data, memo and index files.
// Contracts: encoders are immutable after construction and safe to share
// between threads; buffers passed in are whole multiples of blockSize() (AES
// leaves a shorter tail untouched); key material is wiped on destruction and
// never appears in toSQL() or any message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sql_engine/foundation/store/aes128.h"
#include "sql_engine/foundation/store/secret_bytes.h"

namespace lomasql {

class TableEncoder {
 public:
  virtual ~TableEncoder() = default;
  virtual void decrypt(uint8_t* buffer, uint32_t length) const = 0;
  virtual void encrypt(uint8_t* buffer, uint32_t length) const = 0;
  virtual const char* name() const = 0;  // "AES" or "XOR"
  virtual uint32_t blockSize() const = 0;
  // The key bytes up to the first NUL (the passphrase completed by the padding text).
  const SecretBytes& key() const { return key_; }
  std::string keyText() const;
  // Whether text equals the key text; constant time in the key's contents.
  bool keyEquals(const char* text) const;
  // "ENCODED( '", a fixed mask, "', '", name, "')" — never the key.
  std::string toSQL() const;

 protected:
  SecretBytes key_;  // the key, owned and wiped
};

class AESEncoder final : public TableEncoder {
 public:
  AESEncoder(const char* passphrase, uint32_t length);
  void decrypt(uint8_t* buffer, uint32_t length) const override;
  void encrypt(uint8_t* buffer, uint32_t length) const override;
  const char* name() const override { return "AES"; }
  uint32_t blockSize() const override { return 16; }

 private:
  std::unique_ptr<Aes128> cipher_;  // owns the round keys
};

class XorEncoder final : public TableEncoder {
 public:
  XorEncoder(const char* passphrase, uint32_t length);
  void decrypt(uint8_t* buffer, uint32_t length) const override { encrypt(buffer, length); }
  void encrypt(uint8_t* buffer, uint32_t length) const override;
  const char* name() const override { return "XOR"; }
  uint32_t blockSize() const override { return 1; }
};

using EncoderRef = std::shared_ptr<const TableEncoder>;

// Null or empty name: XOR; null or empty passphrase: the default passphrase;
// "XOR" and "AES" exactly (case-sensitive); any other name gives null.
EncoderRef createTableEncoder(const char* name, const char* passphrase);

// The passphrase of tables encoded without one (a setting; 9 characters by default).
std::string defaultPassphrase();
// Sets the default passphrase; refused (false) for an empty text.
bool setDefaultPassphrase(const char* passphrase);
// The fixed 45-character text that completes short keys.
const char* keyPaddingText();

}  // namespace lomasql
