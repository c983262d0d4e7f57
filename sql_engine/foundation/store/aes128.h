// AES-128 block cipher (FIPS-197): key expansion, the cipher and the
// equivalent inverse cipher over single 16-byte blocks in place.
// Contracts: the round tables are built once per process, thread-safely, on
// first use; the round keys are wiped when the object is destroyed.
#pragma once

#include <cstdint>

namespace lomasql {

class Aes128 {
 public:
  explicit Aes128(const uint8_t key[16]);
  ~Aes128();
  Aes128(const Aes128&) = delete;
  Aes128& operator=(const Aes128&) = delete;

  void encryptBlock(uint8_t block[16]) const;
  void decryptBlock(uint8_t block[16]) const;
  // Builds the shared tables; called by the constructor, may be called early.
  static void cryptixInit();

 private:
  uint32_t roundKeys_[88];  // 44 enciphering words, then 44 deciphering words
};

}  // namespace lomasql
