// AES-128 from FIPS-197. The S-boxes come from the multiplicative inverse in
// GF(2^8) mod 0x11B and the affine map; the four round tables per direction
// fold SubBytes/ShiftRows/MixColumns into 32-bit lookups.
#include "sql_engine/foundation/store/aes128.h"

#include "sql_engine/foundation/store/secret_bytes.h"

namespace lomasql {
namespace {

// te[k] and td[k] are te[0] and td[0] rotated right by 8 * k bits, so a round looks up each byte
// of a word in the table for its position and XORs the results.
struct AesTables {
  uint8_t sbox[256];
  uint8_t inv[256];
  uint32_t te[4][256];
  uint32_t td[4][256];
  uint32_t rcon[10];
};

// Doubles a in GF(2^8): when the top bit is shifted out, XOR with 0x1B, the low byte of 0x11B,
// reduces the result. xtime(0x80) is 0x1B.
uint8_t xtime(uint8_t a) { return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) != 0 ? 0x1B : 0)); }

// Shift-and-add product: a is doubled for each bit of b and added by XOR where the bit is set, so
// gmul(s, 3) is s ^ xtime(s).
uint8_t gmul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b != 0) {
    if ((b & 1) != 0) r ^= a;
    a = xtime(a);
    b >>= 1;
  }
  return r;
}

uint32_t ror8(uint32_t w) { return (w >> 8) | (w << 24); }

AesTables buildTables() {
  AesTables t{};
  // The inverse is found by trying each y until the product is 1. Zero has none and keeps 0, which
  // makes sbox[0] 0x63.
  for (int x = 0; x < 256; ++x) {
    uint8_t inverse = 0;
    if (x != 0) {
      for (int y = 1; y < 256; ++y) {
        if (gmul(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) {
          inverse = static_cast<uint8_t>(y);
          break;
        }
      }
    }
    uint8_t b = inverse;
    uint8_t s = b;
    // The affine map XORs b with its rotations by 1 to 4 bits. For x = 1 the inverse is 1, the XOR
    // gives 0x1F, and 0x63 turns it into 0x7C.
    for (int k = 1; k <= 4; ++k) s ^= static_cast<uint8_t>((b << k) | (b >> (8 - k)));
    s ^= 0x63;
    t.sbox[x] = s;
    t.inv[s] = static_cast<uint8_t>(x);
  }
  // Needs a loop of its own: td reads inv, which is filled in S-box order and is complete only
  // when the first loop has ended.
  for (int x = 0; x < 256; ++x) {
    uint8_t s = t.sbox[x];
    uint32_t e = (uint32_t{gmul(s, 2)} << 24) | (uint32_t{s} << 16) | (uint32_t{s} << 8) | gmul(s, 3);
    uint8_t i = t.inv[x];
    uint32_t d = (uint32_t{gmul(i, 14)} << 24) | (uint32_t{gmul(i, 9)} << 16) |
                 (uint32_t{gmul(i, 13)} << 8) | gmul(i, 11);
    for (int k = 0; k < 4; ++k) {
      t.te[k][x] = e;
      t.td[k][x] = d;
      e = ror8(e);
      d = ror8(d);
    }
  }
  // The round constants are successive doublings of 1 in the top byte: 1, 2, 4 up to 0x80, then
  // 0x1B and 0x36.
  uint8_t r = 1;
  for (int k = 0; k < 10; ++k) {
    t.rcon[k] = uint32_t{r} << 24;
    r = xtime(r);
  }
  return t;
}

const AesTables& tables() {
  static const AesTables t = buildTables();
  return t;
}

uint32_t load32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void store32(uint8_t* p, uint32_t w) {
  p[0] = static_cast<uint8_t>(w >> 24);
  p[1] = static_cast<uint8_t>(w >> 16);
  p[2] = static_cast<uint8_t>(w >> 8);
  p[3] = static_cast<uint8_t>(w);
}

uint32_t subWord(const AesTables& t, uint32_t w) {
  return (uint32_t{t.sbox[w >> 24]} << 24) | (uint32_t{t.sbox[(w >> 16) & 0xFF]} << 16) |
         (uint32_t{t.sbox[(w >> 8) & 0xFF]} << 8) | t.sbox[w & 0xFF];
}

}  // namespace

void Aes128::cryptixInit() { (void)tables(); }

Aes128::Aes128(const uint8_t key[16]) {
  const AesTables& t = tables();
  uint32_t* ek = roundKeys_;
  for (int i = 0; i < 4; ++i) ek[i] = load32(key + 4 * i);
  for (int i = 4; i < 44; ++i) {
    uint32_t temp = ek[i - 1];
    // The first word of each round key is rotated by a byte, substituted and given its constant; i
    // = 4 takes rcon[0], i = 40 takes rcon[9].
    if (i % 4 == 0) temp = subWord(t, (temp << 8) | (temp >> 24)) ^ t.rcon[i / 4 - 1];
    ek[i] = ek[i - 4] ^ temp;
  }
  // The deciphering keys are the round keys in reverse round order, so decryptBlock() also walks
  // forward through its half.
  uint32_t* dk = roundKeys_ + 44;
  for (int round = 0; round <= 10; ++round) {
    for (int j = 0; j < 4; ++j) dk[4 * round + j] = ek[4 * (10 - round) + j];
  }
  // The nine middle round keys go through InvMixColumns, as the equivalent inverse cipher
  // requires. td already includes the inverse S-box, so looking up sbox first cancels it. Words 0
  // to 3 and 40 to 43 stay as they are.
  for (int i = 4; i < 40; ++i) {
    uint32_t w = dk[i];
    dk[i] = t.td[0][t.sbox[w >> 24]] ^ t.td[1][t.sbox[(w >> 16) & 0xFF]] ^
            t.td[2][t.sbox[(w >> 8) & 0xFF]] ^ t.td[3][t.sbox[w & 0xFF]];
  }
}

Aes128::~Aes128() { secureWipe(roundKeys_, sizeof roundKeys_); }

void Aes128::encryptBlock(uint8_t block[16]) const {
  const AesTables& t = tables();
  const uint32_t* rk = roundKeys_;
  uint32_t s0 = load32(block) ^ rk[0], s1 = load32(block + 4) ^ rk[1];
  uint32_t s2 = load32(block + 8) ^ rk[2], s3 = load32(block + 12) ^ rk[3];
  for (int round = 1; round < 10; ++round) {
    rk += 4;
    // ShiftRows lies in the choice of words: the bytes of a column come from s0, s1, s2 and s3 in
    // turn. New values go to t0 to t3 because all four old words are still needed.
    uint32_t t0 = t.te[0][s0 >> 24] ^ t.te[1][(s1 >> 16) & 0xFF] ^ t.te[2][(s2 >> 8) & 0xFF] ^
                  t.te[3][s3 & 0xFF] ^ rk[0];
    uint32_t t1 = t.te[0][s1 >> 24] ^ t.te[1][(s2 >> 16) & 0xFF] ^ t.te[2][(s3 >> 8) & 0xFF] ^
                  t.te[3][s0 & 0xFF] ^ rk[1];
    uint32_t t2 = t.te[0][s2 >> 24] ^ t.te[1][(s3 >> 16) & 0xFF] ^ t.te[2][(s0 >> 8) & 0xFF] ^
                  t.te[3][s1 & 0xFF] ^ rk[2];
    uint32_t t3 = t.te[0][s3 >> 24] ^ t.te[1][(s0 >> 16) & 0xFF] ^ t.te[2][(s1 >> 8) & 0xFF] ^
                  t.te[3][s2 & 0xFF] ^ rk[3];
    s0 = t0; s1 = t1; s2 = t2; s3 = t3;
  }
  rk += 4;
  // The last round has no MixColumns, so it uses plain S-box bytes instead of the te tables.
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
    return ((uint32_t{t.sbox[a >> 24]} << 24) | (uint32_t{t.sbox[(b >> 16) & 0xFF]} << 16) |
            (uint32_t{t.sbox[(c >> 8) & 0xFF]} << 8) | t.sbox[d & 0xFF]) ^ k;
  };
  store32(block, last(s0, s1, s2, s3, rk[0]));
  store32(block + 4, last(s1, s2, s3, s0, rk[1]));
  store32(block + 8, last(s2, s3, s0, s1, rk[2]));
  store32(block + 12, last(s3, s0, s1, s2, rk[3]));
}

void Aes128::decryptBlock(uint8_t block[16]) const {
  const AesTables& t = tables();
  const uint32_t* rk = roundKeys_ + 44;
  uint32_t s0 = load32(block) ^ rk[0], s1 = load32(block + 4) ^ rk[1];
  uint32_t s2 = load32(block + 8) ^ rk[2], s3 = load32(block + 12) ^ rk[3];
  for (int round = 1; round < 10; ++round) {
    rk += 4;
    // The words are taken in the opposite direction to encryption, s0, s3, s2, s1, which undoes
    // ShiftRows.
    uint32_t t0 = t.td[0][s0 >> 24] ^ t.td[1][(s3 >> 16) & 0xFF] ^ t.td[2][(s2 >> 8) & 0xFF] ^
                  t.td[3][s1 & 0xFF] ^ rk[0];
    uint32_t t1 = t.td[0][s1 >> 24] ^ t.td[1][(s0 >> 16) & 0xFF] ^ t.td[2][(s3 >> 8) & 0xFF] ^
                  t.td[3][s2 & 0xFF] ^ rk[1];
    uint32_t t2 = t.td[0][s2 >> 24] ^ t.td[1][(s1 >> 16) & 0xFF] ^ t.td[2][(s0 >> 8) & 0xFF] ^
                  t.td[3][s3 & 0xFF] ^ rk[2];
    uint32_t t3 = t.td[0][s3 >> 24] ^ t.td[1][(s2 >> 16) & 0xFF] ^ t.td[2][(s1 >> 8) & 0xFF] ^
                  t.td[3][s0 & 0xFF] ^ rk[3];
    s0 = t0; s1 = t1; s2 = t2; s3 = t3;
  }
  rk += 4;
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
    return ((uint32_t{t.inv[a >> 24]} << 24) | (uint32_t{t.inv[(b >> 16) & 0xFF]} << 16) |
            (uint32_t{t.inv[(c >> 8) & 0xFF]} << 8) | t.inv[d & 0xFF]) ^ k;
  };
  store32(block, last(s0, s3, s2, s1, rk[0]));
  store32(block + 4, last(s1, s0, s3, s2, rk[1]));
  store32(block + 8, last(s2, s1, s0, s3, rk[2]));
  store32(block + 12, last(s3, s2, s1, s0, rk[3]));
}

}  // namespace lomasql
