// Memo file: byte fixtures of the header and packed entries, chains and the
// free list, and a randomized run against a map of expected values.
#include "sql_engine/foundation/store/memo_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>

#include "sql_engine/foundation/store/byte_order.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"

namespace lomasql {
namespace {

using store::getU32;
using testing::TempDir;

// Reads the whole file as raw bytes, so a test can check the layout on disk without going through
// DBFMemoFile. Binary mode matters, since text mode may translate bytes on some platforms.
std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Builds n bytes in which byte i is seed + 13i + 1 modulo 256. Two different seeds therefore
// differ at every position, so a value read from the wrong place does not pass for the expected
// one.
std::vector<uint8_t> bytesOf(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 13 + 1);
  return v;
}

// Two steps: read() selects the memo and readBlob() then returns its bytes. A failed read gives an
// empty vector, which is why the tests store only values of at least one byte.
std::vector<uint8_t> valueOf(DBFMemoFile& m, uint32_t memo) {
  if (m.read(memo) == 0) return {};
  return m.readBlob();
}

TEST(MemoFile, NewFileAndPackedEntryMatchFixtures) {
  TempDir dir;
  DBFMemoFile m;
  ASSERT_EQ(m.create(dir.file("t.dbm").c_str(), "kunden"), 1);
  auto header = readAll(dir.file("t.dbm"));
  ASSERT_EQ(header.size(), 512u);
  EXPECT_EQ(getU32(&header[0]), 0x3ADE68B1u);
  EXPECT_EQ(getU32(&header[4]), 512u);
  EXPECT_EQ(getU32(&header[8]), 0u);
  EXPECT_EQ(getU32(&header[12]), 0u);
  // Offset 16 holds the block count in little-endian order, and the header itself counts as block
  // 0. A new file therefore starts at 1, and the first value gets block 1.
  EXPECT_EQ(getU32(&header[16]), 1u);
  // The name is stored in upper case and padded with zeros to 12 bytes. The explicit length 12 is
  // needed because a string built from the bare literal would stop at the first zero.
  EXPECT_EQ(std::string(header.begin() + 20, header.begin() + 32), std::string("KUNDEN\0\0\0\0\0\0", 12));
  auto a = bytesOf(10, 1), b = bytesOf(10, 2);
  EXPECT_EQ(m.write(a.data(), 10), 1u);
  // A memo number holds the block in its low 24 bits and half the data offset in its top 8. The
  // first value ends at data offset 10, so the second becomes 5 * 2^24 + 1. Offsets count from the
  // end of the 16-byte block header.
  EXPECT_EQ(m.write(b.data(), 10), 5u * (1u << 24) + 1u);
  ASSERT_EQ(m.flush(), 1);  // the bytes on disk
  auto file = readAll(dir.file("t.dbm"));
  ASSERT_EQ(file.size(), 1024u);
  const uint8_t* block = &file[512];
  EXPECT_EQ(getU32(block), 1u);
  EXPECT_EQ(getU32(block + 4), 10u);
  EXPECT_EQ(getU32(block + 8), 0u);
  EXPECT_EQ(block[16 + 10], 10);  // one-byte prefix at data offset 10
  EXPECT_TRUE(std::equal(b.begin(), b.end(), block + 16 + 11));
  auto c = bytesOf(200, 3);
  uint32_t memo = m.write(c.data(), 200);
  EXPECT_EQ(memo >> 24, 11u);  // offset 22 = 21 rounded up to 2
  ASSERT_EQ(m.flush(), 1);
  file = readAll(dir.file("t.dbm"));
  // The length 200 needs two prefix bytes, low seven bits first: 200 & 0x7F is 0x48, with the
  // continuation bit 0xC8, and 200 >> 7 is 1.
  EXPECT_EQ(file[512 + 16 + 22], 0xC8);
  EXPECT_EQ(file[512 + 16 + 23], 0x01);
  EXPECT_EQ(valueOf(m, 1), a);
  EXPECT_EQ(valueOf(m, 5u * (1u << 24) + 1u), b);
  EXPECT_EQ(valueOf(m, memo), c);
}

TEST(MemoFile, BlockBoundaries) {
  TempDir dir;
  DBFMemoFile m;
  ASSERT_EQ(m.create(dir.file("t.dbm").c_str(), "T"), 1);
  // A block carries 512 - 16 = 496 bytes of data, so this value fills block 1 to the last byte.
  auto full = bytesOf(496, 1);
  uint32_t n1 = m.write(full.data(), 496);
  EXPECT_EQ(n1, 1u);
  auto small = bytesOf(3, 9);
  EXPECT_EQ(m.write(small.data(), 3), 2u);  // no room left in block 1
  auto over = bytesOf(497, 4);
  uint32_t n3 = m.write(over.data(), 497);
  // One byte over the capacity makes a chain of two blocks, 3 and 4. With the header block the
  // count becomes 5. The mask drops the offset half of the number.
  EXPECT_EQ(n3 & 0xFFFFFF, 3u);
  EXPECT_EQ(m.blockCount(), 5u);
  EXPECT_EQ(valueOf(m, n3), over);
  // Both numbers must be refused: block 9 lies past the count of 5, and block 0 is the header.
  EXPECT_EQ(m.read(9), 0);
  EXPECT_EQ(m.read(0), 0);
}

TEST(MemoFile, RemovedBlocksAreReusedFirst) {
  TempDir dir;
  DBFMemoFile m;
  ASSERT_EQ(m.create(dir.file("t.dbm").c_str(), "T"), 1);
  auto v = bytesOf(1200, 1);  // three blocks
  uint32_t a = m.write(v.data(), 1200);
  auto w = bytesOf(496, 2);
  uint32_t b = m.write(w.data(), 496);
  ASSERT_EQ(m.remove(a), 1);
  EXPECT_EQ(m.freeBlockCount(), 3u);
  EXPECT_EQ(m.firstFreeBlock(), 1u);
  // The write takes the head of the free list, block 1, instead of appending block 5, and leaves
  // two of the three freed blocks on the list.
  uint32_t c = m.write(w.data(), 496);
  EXPECT_EQ(c, 1u);
  EXPECT_EQ(m.freeBlockCount(), 2u);
  EXPECT_EQ(valueOf(m, b), w);
}

TEST(MemoFile, RemovingChainKeepsLastBlockWithEntries) {
  TempDir dir;
  DBFMemoFile m;
  ASSERT_EQ(m.create(dir.file("t.dbm").c_str(), "T"), 1);
  auto big = bytesOf(600, 1);    // blocks 1, 2; 104 bytes in block 2
  uint32_t a = m.write(big.data(), 600);
  auto small = bytesOf(20, 5);   // packed into block 2
  uint32_t s = m.write(small.data(), 20);
  EXPECT_EQ(s & 0xFFFFFF, 2u);
  // Block 2 also holds the packed entry, so only block 1 may go to the free list. Freeing both
  // would let a later write overwrite the small value, whose number must stay valid.
  ASSERT_EQ(m.remove(a), 1);
  EXPECT_EQ(m.freeBlockCount(), 1u);
  EXPECT_EQ(m.firstFreeBlock(), 1u);
  EXPECT_EQ(valueOf(m, s), small);
}

// A header that counts blocks the file never received (a write cut short
// between the header and the blocks it appended) opens with the count the
// file holds: the values before stay, new ones go at the real end, and a
// free list that reaches past the end is dropped. The file was refused as
// corrupt, and with it the replay that would have mended its table.
TEST(MemoFile, HeaderCountingBlocksPastTheEndOpensWithTheBlocksHeld) {
  for (const bool freeListPastEnd : {false, true}) {
    SCOPED_TRACE(freeListPastEnd ? "free list past the end" : "no free list");
    TempDir dir;
    const std::string path = dir.file("t.dbm");
    const auto one = bytesOf(400, 1);
    const auto three = bytesOf(1200, 2);  // blocks 2 to 4
    const auto later = bytesOf(700, 3);
    uint32_t a = 0;
    {
      DBFMemoFile m;
      ASSERT_EQ(m.create(path.c_str(), "T"), 1);
      a = m.write(one.data(), 400);
      const uint32_t b = m.write(three.data(), 1200);
      if (freeListPastEnd) {
        ASSERT_EQ(m.remove(b), 1);
      }
      ASSERT_EQ(m.blockCount(), 5u);
      ASSERT_EQ(m.close(), 1);
    }
    // Three blocks remain: the header, the first value in block 1, and block 2. The header still
    // says 5, in one case with a free list running through blocks 2 to 4.
    std::filesystem::resize_file(path, 3 * 512);  // blocks 3 and 4 never arrived
    DBFMemoFile m;
    ASSERT_EQ(m.setName(path.c_str()), 1);
    ASSERT_EQ(m.open(), 1) << m.lastErrorText();
    EXPECT_EQ(m.blockCount(), 3u);
    EXPECT_EQ(m.freeBlockCount(), 0u);
    EXPECT_EQ(valueOf(m, a), one);
    // The 700 bytes need two blocks. Getting number 3 shows that they are appended at the real end
    // and that block 2 is not reused, even where it had been free.
    const uint32_t c = m.write(later.data(), 700);
    EXPECT_EQ(c, 3u);
    EXPECT_EQ(valueOf(m, c), later);
    ASSERT_EQ(m.close(), 1);
    // Opening again shows that the corrected count reached the disk: three blocks held plus two
    // appended make 5.
    ASSERT_EQ(m.open(), 1);
    EXPECT_EQ(m.blockCount(), 5u);
    EXPECT_EQ(valueOf(m, a), one);
    EXPECT_EQ(valueOf(m, c), later);
  }
}

TEST(MemoFile, TheLastBlockNumbersRefuseAValueWithTheLimitNamed) {
  // Block numbers have 24 bits: the header's count set to 3 short of 2^24,
  // the file grown sparse to match.
  TempDir dir;
  const std::string path = dir.file("t.dbm");
  {
    DBFMemoFile m;
    ASSERT_EQ(m.create(path.c_str(), "T"), 1);
    ASSERT_EQ(m.close(), 1);
  }
  const uint32_t blocks = DBFMemoFile::kBlockLimit - 3;
  {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(16);
    // Little-endian bytes of the count. The top byte is 0 because the count stays below 2^24.
    const char count[4] = {static_cast<char>(blocks), static_cast<char>(blocks >> 8), static_cast<char>(blocks >> 16), 0};
    f.write(count, 4);
  }
  // The widening to 64 bits is needed: nearly 2^24 blocks of 512 bytes come to almost 8 GiB, which
  // would overflow a 32-bit product.
  std::filesystem::resize_file(path, uint64_t{blocks} * 512);
  DBFMemoFile m;
  ASSERT_EQ(m.setName(path.c_str()), 1);
  ASSERT_EQ(m.open(), 1) << m.lastErrorText();
  EXPECT_EQ(m.blocksLeft(), 3u);
  const auto two = bytesOf(900, 4);
  const uint32_t a = m.write(two.data(), 900);
  EXPECT_EQ(a, blocks);
  EXPECT_EQ(m.blocksLeft(), 1u);
  const std::string full = "memo file " + path + " full: a memo beyond 8 GiB (block numbers of 24 bits) cannot be written";
  struct Case {
    const char* name;
    std::function<uint32_t()> store;
  };
  const auto big = bytesOf(3000, 5);  // 7 blocks
  const std::vector<Case> cases = {
      {"a new chain", [&] { return m.write(big.data(), 3000); }},
      {"a chain grown", [&] { return m.replace(a, big.data(), 3000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing first ties the error text to this case, as both cases expect the same message.
    m.clearError();
    EXPECT_EQ(c.store(), 0u);
    EXPECT_EQ(m.lastErrorText(), full);
  }
  // The last block still takes a value, and a short one packs into a tail.
  m.clearError();
  const auto one = bytesOf(300, 6);
  // The chain at a uses 404 bytes of its second block, so 92 are free. 300 bytes do not fit there
  // and take the last block, while the 20 bytes after them need no new one.
  const uint32_t b = m.write(one.data(), 300);
  EXPECT_EQ(b, blocks + 2);
  EXPECT_NE(m.write(one.data(), 20), 0u);
  EXPECT_EQ(m.blocksLeft(), 0u);
  EXPECT_EQ(m.lastErrorText(), "");
  EXPECT_EQ(valueOf(m, b), one);
  EXPECT_EQ(valueOf(m, a), two);
}

TEST(MemoFile, ReplaceShrinksAndGrowsInPlace) {
  TempDir dir;
  DBFMemoFile m;
  ASSERT_EQ(m.create(dir.file("t.dbm").c_str(), "T"), 1);
  auto three = bytesOf(1400, 1);
  uint32_t a = m.write(three.data(), 1400);
  auto one = bytesOf(100, 2);
  // The value keeps its number because its first block stays in place; the other two blocks of the
  // chain become free.
  EXPECT_EQ(m.replace(a, one.data(), 100), a);
  EXPECT_EQ(m.freeBlockCount(), 2u);
  EXPECT_EQ(valueOf(m, a), one);

  DBFMemoFile g;
  ASSERT_EQ(g.create(dir.file("g.dbm").c_str(), "G"), 1);
  uint32_t b = g.write(three.data(), 1400);    // blocks 1-3
  auto two = bytesOf(900, 4);
  uint32_t x = g.write(two.data(), 900);       // blocks 4-5
  ASSERT_EQ(g.remove(x), 1);
  ASSERT_EQ(g.freeBlockCount(), 2u);
  auto five = bytesOf(2400, 3);
  // 2400 bytes need five blocks: the three already in the chain plus the two just freed. The count
  // therefore stays at 6, header included.
  EXPECT_EQ(g.replace(b, five.data(), 2400), b);
  EXPECT_EQ(g.freeBlockCount(), 0u);
  EXPECT_EQ(g.blockCount(), 6u);
  EXPECT_EQ(valueOf(g, b), five);
}

TEST(MemoFile, EncryptedFileNeedsItsEncoder) {
  TempDir dir;
  std::string path = dir.file("t.dbm");
  auto v = bytesOf(50, 7);
  {
    DBFMemoFile m;
    m.setEncoder(createTableEncoder("AES", "pw"));
    ASSERT_EQ(m.create(path.c_str(), "T"), 1);
    ASSERT_EQ(m.write(v.data(), 50), 1u);
  }
  auto raw = readAll(path);
  // The header is enciphered too, so the signature is not readable in the raw file. The wrong key
  // below makes open() fail instead of returning garbled values.
  EXPECT_NE(getU32(&raw[0]), 0x3ADE68B1u);
  DBFMemoFile wrong;
  wrong.setName(path.c_str());
  wrong.setEncoder(createTableEncoder("AES", "other"));
  EXPECT_EQ(wrong.open(), 0);
  DBFMemoFile right;
  right.setName(path.c_str());
  right.setEncoder(createTableEncoder("AES", "pw"));
  ASSERT_EQ(right.open(), 1);
  EXPECT_EQ(valueOf(right, 1), v);
  // An encoder whose block size of 3 does not divide 16, so setEncoder() must refuse it. Its empty
  // cipher methods play no part in that.
  struct OddBlock : TableEncoder {
    void decrypt(uint8_t*, uint32_t) const override {}
    void encrypt(uint8_t*, uint32_t) const override {}
    const char* name() const override { return "ODD"; }
    uint32_t blockSize() const override { return 3; }
  };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(right.setEncoder(std::make_shared<OddBlock>()), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Bad encoder: ODD, 16 not a multiple of 3\n");
}

// A plain file may hold anything past the header's name field; a copy
// enciphered from it must still open under its own key.
TEST(MemoFile, PlainFileWithBytesPastTheHeaderNameReencodesToAFileItsKeyOpens) {
  TempDir dir;
  const std::string path = dir.file("t.dbm");
  const auto v = bytesOf(700, 4);
  {
    DBFMemoFile m;
    ASSERT_EQ(m.create(path.c_str(), "T"), 1);
    ASSERT_EQ(m.write(v.data(), 700), 1u);
  }
  {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    // Offset 100 lies past the name field, which ends at byte 32, and still inside the 512-byte
    // header block.
    f.seekp(100);
    f.write("left by another program", 23);
  }
  DBFMemoFile plain;
  plain.setName(path.c_str());
  ASSERT_EQ(plain.open(), 1) << plain.lastErrorText();
  for (const auto& [kind, name] : {std::pair{"XOR", "xor.dbm"}, std::pair{"AES", "aes.dbm"}}) {
    SCOPED_TRACE(kind);
    const std::string copy = dir.file(name);
    ASSERT_EQ(plain.reencodeTo(copy.c_str(), createTableEncoder(kind, "pw")), 1) << plain.lastErrorText();
    DBFMemoFile enciphered;
    enciphered.setName(copy.c_str());
    enciphered.setEncoder(createTableEncoder(kind, "pw"));
    ASSERT_EQ(enciphered.open(), 1) << enciphered.lastErrorText();
    EXPECT_EQ(valueOf(enciphered, 1), v);
  }
}

// A damaged file can make a number read as a value that starts inside
// another entry; such a value is not placed soundly (a write into what the
// block's walk takes for free space could change it).
TEST(MemoFile, ValueInsideAnotherEntryIsNotPlacedSoundly) {
  TempDir dir;
  DBFMemoFile m;
  ASSERT_EQ(m.create(dir.file("t.dbm").c_str(), "T"), 1);
  auto a = bytesOf(10, 1), b = bytesOf(10, 2);
  ASSERT_EQ(m.write(a.data(), 10), 1u);
  const uint32_t packed = m.write(b.data(), 10);
  ASSERT_EQ(packed, 5u * (1u << 24) + 1u);
  EXPECT_TRUE(m.placedSoundly(1));
  EXPECT_TRUE(m.placedSoundly(packed));
  // b's length prefix sits at offset 10 and its data starts at 11, so offset 12 is b[1] = 2 + 13 +
  // 1 = 16. That reads as a length of 16 which fits the block, so read() succeeds and only
  // placedSoundly() tells the difference.
  const uint32_t inside = 6u * (1u << 24) + 1u;  // data offset 12: b's second byte passes for a length
  ASSERT_EQ(m.read(inside), 1);
  EXPECT_FALSE(m.placedSoundly(inside));
}

class MemoModel : public ::testing::TestWithParam<const char*> {};

TEST_P(MemoModel, RandomOperationsKeepEveryValue) {
  TempDir dir;
  DBFMemoFile m;
  if (*GetParam() != '\0') m.setEncoder(createTableEncoder(GetParam(), "model"));
  ASSERT_EQ(m.create(dir.file("t.dbm").c_str(), "T"), 1);
  // The fixed seed makes a failing run repeatable.
  std::mt19937 rng(42);
  std::map<uint32_t, std::vector<uint8_t>> model;
  auto randomValue = [&] {
    // The sizes sit around the edges: 127 and 128 on either side of the two-byte length prefix,
    // 495 to 497 around one block, 992 exactly two blocks, and 1500 just over three.
    static const size_t sizes[] = {1, 5, 40, 127, 128, 300, 495, 496, 497, 992, 1500};
    size_t n = sizes[rng() % std::size(sizes)];
    return bytesOf(n, static_cast<uint8_t>(rng()));
  };
  for (int step = 0; step < 1500; ++step) {
    int op = static_cast<int>(rng() % 10);
    // Of ten draws, four write, three replace, two remove and one reads. An empty model forces a
    // write, since the modulo by model.size() below would otherwise divide by zero.
    if (op < 4 || model.empty()) {
      auto v = randomValue();
      uint32_t n = m.write(v.data(), static_cast<uint32_t>(v.size()));
      ASSERT_NE(n, 0u);
      ASSERT_EQ(model.count(n), 0u) << "memo number handed out twice";
      model[n] = v;
    } else {
      auto it = model.begin();
      std::advance(it, rng() % model.size());
      uint32_t key = it->first;
      if (op < 7) {
        auto v = randomValue();
        uint32_t n = m.replace(key, v.data(), static_cast<uint32_t>(v.size()));
        ASSERT_NE(n, 0u);
        // The old key goes first, because replace() may return the same number or a new one. Only
        // a clash with another live value is an error; numbers of removed values may come back.
        model.erase(key);
        ASSERT_EQ(model.count(n), 0u);
        model[n] = v;
      } else if (op < 9) {
        ASSERT_EQ(m.remove(key), 1);
        model.erase(key);
      } else {
        ASSERT_EQ(valueOf(m, key), it->second);
      }
    }
    // Checking every live value, not just the one touched, catches an operation that damages a
    // neighbour in the same block or chain.
    if (step % 50 == 0) {
      for (const auto& [n, v] : model) {
        ASSERT_EQ(valueOf(m, n), v) << "step " << step;
        ASSERT_TRUE(m.placedSoundly(n)) << "step " << step;
      }
    }
  }
  // After the reopen the values must come back from what close() left on disk, with the name and
  // encoder the object already has.
  m.close();
  ASSERT_EQ(m.open(), 1);
  for (const auto& [n, v] : model) ASSERT_EQ(valueOf(m, n), v);
}

INSTANTIATE_TEST_SUITE_P(Encoders, MemoModel, ::testing::Values("", "AES", "XOR"));

}  // namespace
}  // namespace lomasql
