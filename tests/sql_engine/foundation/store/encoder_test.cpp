// AES-128 against the FIPS-197 vectors, and the table encoders' key rules.
#include "sql_engine/foundation/store/table_encoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace lomasql {
namespace {

// Reads the digits in pairs, so "2b7e" gives 0x2b and 0x7e. The loop ends when either character of
// a pair is the terminator, so a single digit left at the end is dropped.
std::vector<uint8_t> hex(const char* text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; text[i] != '\0' && text[i + 1] != '\0'; i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(text + i, 2), nullptr, 16)));
  }
  return out;
}

TEST(Aes128, Fips197Vectors) {
  struct Vector { const char* key; const char* plain; const char* cipher; };
  const Vector vectors[] = {
      // Appendix B
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32"},
      // Appendix C.1
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
  };
  for (const Vector& v : vectors) {
    auto key = hex(v.key);
    auto block = hex(v.plain);
    Aes128 aes(key.data());
    aes.encryptBlock(block.data());
    EXPECT_EQ(block, hex(v.cipher));
    // The block is changed in place, so this undoes the result of the encryption above with the
    // same key object.
    aes.decryptBlock(block.data());
    EXPECT_EQ(block, hex(v.plain));
  }
}

TEST(AESEncoder, SixteenBytePassphraseIsTheKey) {
  auto key = hex("2b7e151628aed2a6abf7158809cf4f3c");
  // The length is passed because the key bytes have no terminator. Getting the published
  // ciphertext proves that a passphrase of 16 bytes is used as it stands, neither padded nor
  // hashed.
  AESEncoder enc(reinterpret_cast<const char*>(key.data()), 16);
  auto block = hex("3243f6a8885a308d313198a2e0370734");
  enc.encrypt(block.data(), 16);
  EXPECT_EQ(block, hex("3925841d02dc09fbdc118597196a0b32"));
}

TEST(AESEncoder, BlocksAreIndependent) {
  EncoderRef enc = createTableEncoder("AES", "secret");
  std::vector<uint8_t> buf(32);
  // The values run from 0 to 217 without repeating, so the two blocks differ and a swap can be
  // seen.
  for (int i = 0; i < 32; ++i) buf[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> plain = buf;
  enc->encrypt(buf.data(), 32);
  // The cipher blocks change places before decryption. Each must still give its own plain text,
  // which would fail if a block depended on its neighbour or its position.
  std::vector<uint8_t> swapped(buf.begin() + 16, buf.end());
  swapped.insert(swapped.end(), buf.begin(), buf.begin() + 16);
  enc->decrypt(swapped.data(), 32);
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 16, swapped.begin() + 16));
  EXPECT_TRUE(std::equal(plain.begin() + 16, plain.end(), swapped.begin()));
}

TEST(Encoders, FactoryNamesAndDefaults) {
  EXPECT_STREQ(createTableEncoder(nullptr, "abcde")->name(), "XOR");
  EXPECT_STREQ(createTableEncoder("", "abcde")->name(), "XOR");
  // Names must match in full and in case; an unknown one gives no encoder, so callers have to
  // check for null.
  EXPECT_EQ(createTableEncoder("aes", "x"), nullptr);
  EXPECT_EQ(createTableEncoder("AESX", "x"), nullptr);
  EncoderRef aes = createTableEncoder("AES", "");
  std::string expected = defaultPassphrase() + std::string(keyPaddingText(), 7);
  // Nine characters and seven of padding make up the 16 of an AES key.
  ASSERT_EQ(defaultPassphrase().size(), 9u);
  EXPECT_EQ(aes->keyText(), expected);
  EXPECT_EQ(createTableEncoder("AES", "abcd")->keyText(),
            "abcd" + std::string(keyPaddingText(), 12));
  // An XOR key is filled up to four characters only, and a longer one is neither padded nor cut.
  EXPECT_EQ(createTableEncoder("XOR", "ab")->keyText(), "ab" + std::string(keyPaddingText(), 2));
  EXPECT_EQ(createTableEncoder("XOR", "a-long-passphrase-kept-whole")->keyText(),
            "a-long-passphrase-kept-whole");
}

TEST(Encoders, AesUsesFirstSixteenBytesOnly) {
  // The two passphrases differ only from the 17th character on, which AES leaves out.
  EncoderRef a = createTableEncoder("AES", "0123456789abcdefWXYZ");
  EncoderRef b = createTableEncoder("AES", "0123456789abcdef1234");
  uint8_t x[16] = {1, 2, 3}, y[16] = {1, 2, 3};
  a->encrypt(x, 16);
  b->encrypt(y, 16);
  EXPECT_EQ(0, std::memcmp(x, y, 16));
}

TEST(Encoders, XorRepeatsKeyFromEachCallsStart) {
  EncoderRef x = createTableEncoder("XOR", "abcde");
  // Over zero bytes XOR leaves the key itself, so with a key of five characters the second five
  // bytes must repeat the first five.
  std::vector<uint8_t> buf(10, 0);
  x->encrypt(buf.data(), 10);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 5, buf.begin() + 5));
  std::vector<uint8_t> whole(12, 0x55), halves(12, 0x55), odd(12, 0x55);
  x->encrypt(whole.data(), 12);
  // The second call starts the key again at 'a', where the single call had reached 'e' at byte 4,
  // so the results differ.
  x->encrypt(halves.data(), 4);
  x->encrypt(halves.data() + 4, 8);
  EXPECT_NE(whole, halves);
  // Ten is a multiple of the key length, so the restart falls where the key begins anyway. Data
  // enciphered in parts must be split at such places, or be deciphered in the same parts.
  x->encrypt(odd.data(), 10);
  x->encrypt(odd.data() + 10, 2);
  EXPECT_EQ(whole, odd);
  x->decrypt(whole.data(), 12);
  EXPECT_EQ(whole, std::vector<uint8_t>(12, 0x55));
}

TEST(Encoders, SqlTextAndKeyCheckHideTheSecret) {
  EncoderRef e = createTableEncoder("AES", "TopSecret123");
  std::string sql = e->toSQL();
  EXPECT_EQ(sql.find("TopSecret"), std::string::npos);
  EXPECT_EQ(sql.rfind("ENCODED( '", 0), 0u);
  EXPECT_NE(sql.find("', 'AES')"), std::string::npos);
  EXPECT_TRUE(e->keyEquals(e->keyText().c_str()));
  // keyEquals compares with the padded key. These 12 characters are filled up to 16 for AES and so
  // do not match, while XOR keeps them as they are.
  EXPECT_FALSE(e->keyEquals("TopSecret123"));
  EXPECT_TRUE(createTableEncoder("XOR", "TopSecret123")->keyEquals("TopSecret123"));
}

TEST(SecretBytes, ConstantTimeEqualChecksLengthAndBytes) {
  const uint8_t a[] = {1, 2, 3}, b[] = {1, 2, 4};
  EXPECT_TRUE(constantTimeEqual(a, 3, a, 3));
  EXPECT_FALSE(constantTimeEqual(a, 3, b, 3));
  // The two bytes compared are equal, so only the length can make the difference.
  EXPECT_FALSE(constantTimeEqual(a, 2, a, 3));
  uint8_t s[4] = {9, 9, 9, 9};
  secureWipe(s, 4);
  // The bytes joined by OR give 0 only when all four are 0.
  EXPECT_EQ(s[0] | s[1] | s[2] | s[3], 0);
}

}  // namespace
}  // namespace lomasql
