// The power-cut mode of the file layer's fault injection: operations stop at
// the cut, and afterwards each file holds what was flushed plus a prefix of
// the later writes, the first write left out torn at 512-byte sectors.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sql_engine/foundation/store/file.h"
#include "sql_engine/foundation/store/file_faults.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"

namespace lomasql {
namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Write {
  int64_t offset;
  std::string bytes;
};

std::string applied(std::string image, const Write& w) {
  size_t end = static_cast<size_t>(w.offset) + w.bytes.size();
  if (image.size() < end) image.resize(end, '\0');
  image.replace(static_cast<size_t>(w.offset), w.bytes.size(), w.bytes);
  return image;
}

std::string sectorOf(const std::string& image, size_t s) {
  size_t from = s * file_faults::kSectorSize;
  return from >= image.size() ? std::string() : image.substr(from, file_faults::kSectorSize);
}

// Whether image is state k of the writes, with the sectors of write k + 1
// each either written or not.
bool isPrefixWithTornSectors(const std::string& image, const std::vector<std::string>& states) {
  for (size_t k = 0; k < states.size(); ++k) {
    const std::string& before = states[k];
    const std::string& after = k + 1 < states.size() ? states[k + 1] : states[k];
    size_t sectors = (std::max(image.size(), after.size()) + file_faults::kSectorSize - 1) / file_faults::kSectorSize;
    bool fits = image.size() >= before.size() && image.size() <= std::max(before.size(), after.size());
    for (size_t s = 0; fits && s < sectors; ++s) {
      std::string got = sectorOf(image, s);
      std::string old = sectorOf(before, s);
      std::string fresh = sectorOf(after, s);
      // Beyond a file's end a disk reads zeros (a hole left when a later
      // sector of an extending write made it and an earlier one did not).
      if (old.size() < got.size()) old.resize(got.size(), '\0');
      if (fresh.size() < got.size()) fresh.resize(got.size(), '\0');
      fits = got == old || got == fresh || fresh.compare(0, got.size(), got) == 0;
    }
    if (fits) return true;
  }
  return false;
}

TEST(PowerCut, OperationsStopAtTheCutAndFilesKeepAFlushedStatePlusATornPrefix) {
  lomasql::testing::TempDir dir;
  std::string path = dir.file("data.bin");
  std::string base(3000, 'b');
  std::vector<Write> writes = {{100, std::string(1200, '1')},   // straddles sectors 0..2
                               {2900, std::string(900, '2')},   // extends the file
                               {0, std::string(40, '3')},
                               {1500, std::string(1100, '4')}};
  std::vector<std::string> states = {base};
  for (const Write& w : writes) states.push_back(applied(states.back(), w));

  int kept[5] = {};
  uint32_t torn = 0;
  for (uint64_t seed = 0; seed < 60; ++seed) {
    {
      File setup(path.c_str(), File::kReadWrite);
      ASSERT_EQ(setup.open(File::kCreateOrTruncate), 1);
      ASSERT_EQ(setup.writeAt(0, base.data(), static_cast<int32_t>(base.size())), 1);
      ASSERT_EQ(setup.flush(), 1);
    }
    // Four writes go through, the flush after them is the cut.
    file_faults::armPowerCut(5);
    File f(path.c_str(), File::kReadWrite);
    ASSERT_EQ(f.open(File::kOpenExisting), 1);
    for (const Write& w : writes) ASSERT_EQ(f.writeAt(w.offset, w.bytes.data(), static_cast<int32_t>(w.bytes.size())), 1);
    EXPECT_FALSE(file_faults::powerIsCut());
    EXPECT_EQ(f.flush(), 0);
    EXPECT_TRUE(file_faults::powerIsCut());
    EXPECT_EQ(f.writeAt(0, "x", 1), 0);  // nothing runs after the cut
    f.close();
    file_faults::PowerCutResult r = file_faults::applyPowerCut(seed);
    EXPECT_EQ(r.files, 1u);
    EXPECT_EQ(r.writesKept + r.writesLost, 4u);
    ++kept[r.writesKept];
    torn += r.tornSectors;
    std::string image = readAll(path);
    EXPECT_TRUE(isPrefixWithTornSectors(image, states)) << "seed " << seed;
    if (r.writesKept == 4) {
      EXPECT_EQ(image, states[4]);
    }
    if (r.writesKept == 0 && r.tornSectors == 0) {
      EXPECT_EQ(image, base);
    }
  }
  for (int k = 0; k <= 4; ++k) EXPECT_GT(kept[k], 0) << "prefix " << k << " never chosen";
  EXPECT_GT(torn, 0u);
}

TEST(PowerCut, AFlushMakesEverythingBeforeItDurable) {
  lomasql::testing::TempDir dir;
  std::string path = dir.file("log.bin");
  for (uint64_t seed = 0; seed < 10; ++seed) {
    file_faults::armPowerCut(4);  // write, flush, write, then the cut
    File f(path.c_str(), File::kReadWrite);
    ASSERT_EQ(f.open(File::kCreateOrTruncate), 1);
    ASSERT_EQ(f.writeAt(0, "first", 5), 1);
    ASSERT_EQ(f.flush(), 1);
    ASSERT_EQ(f.writeAt(5, "second", 6), 1);
    EXPECT_EQ(f.flush(), 0);
    f.close();
    file_faults::applyPowerCut(seed);
    std::string image = readAll(path);
    EXPECT_TRUE(image == "first" || image == "firstsecond") << image;
  }
}

// A cached file reaches the disk only through its write-backs, which the
// model journals like any write: a cut during a flush leaves the flushed
// state plus a prefix of the write-backs; a cut before it leaves the flushed
// state alone.
TEST(PowerCut, ACachedFileReachesTheDiskOnlyThroughItsWriteBacks) {
  lomasql::testing::TempDir dir;
  std::string path = dir.file("cached.bin");
  std::string base(12288, 'b');
  // Three pages apart, so three write-backs in page order; the last extends the file.
  std::vector<Write> writes = {{100, std::string(1200, '1')},
                               {8202, std::string(500, '2')},
                               {16390, std::string(700, '3')}};
  std::vector<std::string> states = {base};
  for (const Write& w : writes) states.push_back(applied(states.back(), w));
  int kept[4] = {};
  for (uint64_t seed = 0; seed < 40; ++seed) {
    const bool cutInFlush = seed % 4 != 0;
    {
      File setup(path.c_str(), File::kReadWrite);
      ASSERT_EQ(setup.open(File::kCreateOrTruncate), 1);
      ASSERT_EQ(setup.writeAt(0, base.data(), static_cast<int32_t>(base.size())), 1);
      ASSERT_EQ(setup.flush(), 1);
    }
    file_faults::armPowerCut(cutInFlush ? 4 : 3);  // the flush after three writes, or the third write
    File f(path.c_str(), File::kReadWrite);
    f.usePageCache();
    ASSERT_EQ(f.open(File::kOpenExisting), 1);
    ASSERT_TRUE(f.cached());
    for (size_t i = 0; i < writes.size(); ++i) {
      const Write& w = writes[i];
      EXPECT_EQ(f.writeAt(w.offset, w.bytes.data(), static_cast<int32_t>(w.bytes.size())), cutInFlush || i < 2 ? 1 : 0);
    }
    EXPECT_EQ(f.flush(), 0);
    EXPECT_TRUE(file_faults::powerIsCut());
    f.close();
    file_faults::PowerCutResult r = file_faults::applyPowerCut(seed);
    std::string image = readAll(path);
    if (!cutInFlush) {
      EXPECT_EQ(r.files, 0u);
      EXPECT_EQ(image, base) << "nothing was written back";
      continue;
    }
    EXPECT_EQ(r.writesKept + r.writesLost, 3u);
    ++kept[r.writesKept];
    EXPECT_TRUE(isPrefixWithTornSectors(image, states)) << "seed " << seed;
  }
  for (int k = 0; k <= 3; ++k) EXPECT_GT(kept[k], 0) << "prefix " << k << " never chosen";
}

TEST(PowerCut, DisarmedTheFileLayerJournalsNothing) {
  lomasql::testing::TempDir dir;
  std::string path = dir.file("plain.bin");
  File f(path.c_str(), File::kReadWrite);
  ASSERT_EQ(f.open(File::kCreateOrTruncate), 1);
  ASSERT_EQ(f.write("abc", 3), 3);
  f.close();
  file_faults::PowerCutResult r = file_faults::applyPowerCut(1);
  EXPECT_EQ(r.files, 0u);
  EXPECT_EQ(readAll(path), "abc");
}

}  // namespace
}  // namespace lomasql
