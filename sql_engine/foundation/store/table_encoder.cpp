// AES and XOR table encoders and their factory.
#include "sql_engine/foundation/store/table_encoder.h"

#include <cstring>
#include <mutex>

namespace lomasql {
namespace {

// Completes keys shorter than the algorithm needs. Part of the stored format:
// keys of existing tables depend on it, so it must never change.
constexpr char kPadding[] = "Kq8#vTz2Lm!r7Wd0Xe4Np9Bs1Hc6Jf3Yg5Ua8Oi2Qk7Zt";
// The AES key may take up to 16 characters from the padding and the XOR key up to 4; the count
// leaves out the terminating NUL.
static_assert(sizeof kPadding - 1 == 45);

constexpr char kMask[] = "********";

std::mutex& defaultMutex() {
  static std::mutex m;
  return m;
}
std::string& defaultValue() {
  static std::string value = "Lo5Ma#Sq9";
  return value;
}

}  // namespace

const char* keyPaddingText() { return kPadding; }

std::string defaultPassphrase() {
  std::lock_guard<std::mutex> lock(defaultMutex());
  // The copy is made while the lock is held, so a later setDefaultPassphrase cannot change the
  // text a caller already has.
  return defaultValue();
}

bool setDefaultPassphrase(const char* passphrase) {
  if (passphrase == nullptr || *passphrase == '\0') return false;
  std::lock_guard<std::mutex> lock(defaultMutex());
  std::string& v = defaultValue();
  // Wiped before the assignment, which may release the old buffer or leave the tail of a longer
  // old text behind.
  secureWipe(v.data(), v.size());
  v = passphrase;
  return true;
}

std::string TableEncoder::keyText() const {
  // A full key has no NUL after it, so the size bounds the scan as well.
  size_t n = 0;
  while (n < key_.size() && key_[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(key_.data()), n);
}

bool TableEncoder::keyEquals(const char* text) const {
  if (text == nullptr) return false;
  size_t n = 0;
  while (n < key_.size() && key_[n] != 0) ++n;
  return constantTimeEqual(key_.data(), n, reinterpret_cast<const uint8_t*>(text),
                           std::strlen(text));
}

std::string TableEncoder::toSQL() const {
  return std::string("ENCODED( '") + kMask + "', '" + name() + "')";
}

AESEncoder::AESEncoder(const char* passphrase, uint32_t length) {
  key_ = SecretBytes(16);
  // "abc" gives 3 passphrase bytes and 13 of padding; beyond 16 bytes the rest is ignored, so
  // passphrases with the same first 16 give the same key.
  uint32_t take = length < 16 ? length : 16;
  if (passphrase != nullptr) std::memcpy(key_.data(), passphrase, take);
  else take = 0;
  std::memcpy(key_.data() + take, kPadding, 16 - take);
  cipher_ = std::make_unique<Aes128>(key_.data());
}

void AESEncoder::encrypt(uint8_t* buffer, uint32_t length) const {
  // Whole blocks only: a length of 40 covers offsets 0 and 16 and leaves the last 8 bytes as they
  // are.
  for (uint32_t off = 0; off + 16 <= length; off += 16) cipher_->encryptBlock(buffer + off);
}

void AESEncoder::decrypt(uint8_t* buffer, uint32_t length) const {
  for (uint32_t off = 0; off + 16 <= length; off += 16) cipher_->decryptBlock(buffer + off);
}

XorEncoder::XorEncoder(const char* passphrase, uint32_t length) {
  if (passphrase == nullptr) length = 0;
  // Unlike the AES key, this one keeps the whole passphrase; only one under 4 bytes is padded, so
  // "ab" takes two padding characters.
  uint32_t size = length > 4 ? length : 4;
  key_ = SecretBytes(size);
  if (length > 0) std::memcpy(key_.data(), passphrase, length);
  if (length < 4) std::memcpy(key_.data() + length, kPadding, 4 - length);
}

void XorEncoder::encrypt(uint8_t* buffer, uint32_t length) const {
  const size_t n = key_.size();
  // The key restarts with each buffer: with a 5-byte key, byte 7 uses key byte 2. Data must
  // therefore be decoded from the same start, or one a multiple of the key size away.
  for (uint32_t i = 0; i < length; ++i) buffer[i] ^= key_[i % n];
}

EncoderRef createTableEncoder(const char* name, const char* passphrase) {
  std::string fallback;
  if (passphrase == nullptr || *passphrase == '\0') {
    // fallback owns the text passphrase points to, so it must stay unchanged until the encoder has
    // copied its key.
    fallback = defaultPassphrase();
    passphrase = fallback.c_str();
  }
  uint32_t length = static_cast<uint32_t>(std::strlen(passphrase));
  EncoderRef result;
  if (name == nullptr || *name == '\0' || std::strcmp(name, "XOR") == 0) {
    result = std::make_shared<XorEncoder>(passphrase, length);
  } else if (std::strcmp(name, "AES") == 0) {
    result = std::make_shared<AESEncoder>(passphrase, length);
  }
  // Reached for an unknown name too, where result is still null; with a caller's passphrase
  // fallback is empty and nothing is wiped.
  secureWipe(fallback.data(), fallback.size());
  return result;
}

}  // namespace lomasql
