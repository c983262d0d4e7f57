// Fuzz target: arbitrary bytes opened as a data file, a memo file or an index
// file and walked through every read path (and a few writes). The first byte
// picks the kind; the rest is the file. Any crash, overread or hang is a bug.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "sql_engine/foundation/store/dbf_with_index.h"
#include "sql_engine/foundation/store/memo_file.h"

namespace {

std::string scratchDir() {
  static std::string dir = [] {
    char pattern[] = "/tmp/storefuzzXXXXXX";
    char* made = ::mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return dir;
}

void put(const std::string& path, const uint8_t* data, size_t size) {
  ::unlink(path.c_str());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void walkData(const std::string& path) {
  lomasql::DBFwIndex t;
  t.setName(path.c_str());
  if (t.open(nullptr) == 0) return;
  uint32_t steps = 0;
  for (int32_t ok = t.goTop(); ok != 0 && !t.isPhantom() && steps < 5000; ++steps) {
    for (uint32_t k = 1; k <= t.slotCount(); ++k) {
      std::vector<uint8_t> value;
      t.getMemo(k, &value);
      t.getLogicalField(k);
      (void)t.fieldName(k);
    }
    t.crcMatches();
    if (t.next() == 0) break;
  }
  if (t.indexFile() != nullptr) {
    for (uint32_t k = 1; k <= t.indexFile()->slotCount(); ++k) {
      auto cursor = t.findTag(t.indexFile()->slotName(k).c_str());
      if (!cursor) continue;
      std::unordered_set<uint32_t> found;
      t.seekKey(cursor.get(), "1", 1, "9", 1, &found);
    }
  }
}

void walkMemo(const std::string& path, const uint8_t* data, size_t size) {
  lomasql::DBFMemoFile m;
  m.setName(path.c_str());
  if (m.open() == 0) return;
  for (size_t i = 0; i + 4 <= size && i < 256; i += 4) {
    uint32_t number = uint32_t{data[i]} | (uint32_t{data[i + 1]} << 8) | (uint32_t{data[i + 2]} << 16) |
                      (uint32_t{data[i + 3]} << 24);
    for (uint32_t candidate : {number, number & 0xFFu, number & 0xFF00FFFFu}) {
      if (m.read(candidate) != 0) (void)m.readBlob();
    }
  }
  const uint8_t value[800] = {1, 2, 3};
  uint32_t a = m.write(value, 20);
  uint32_t b = m.write(value, 600);
  m.replace(a, value, 700);
  m.remove(b);
  m.replace(1, value, 10);
  m.remove(1);
}

void walkIndex(const std::string& path) {
  lomasql::DBFIndexfile f;
  f.setName(path.c_str());
  if (f.open() == 0) return;
  for (uint32_t k = 1; k <= f.slotCount(); ++k) {
    if (f.selectTag(k, 0) == 0) continue;
    uint32_t steps = 0;
    while (f.next() != 0 && ++steps < 100000) {
    }
    std::vector<uint8_t> entry(f.itemLength());
    if (f.builder() != nullptr && entry.size() >= 8) {
      f.builder()(entry.data(), f.itemLength(), 3, 0, 1, "123");
      f.insertKey(entry.data());
      f.deleteKey(entry.data());
      f.tree()->rangeSearch(entry.data(), entry.data(), [](uint32_t) { return true; });
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string dir = scratchDir();
  const uint8_t kind = data[0] % 3;
  ++data;
  --size;
  if (kind == 0) {
    // A data file; its memo and index files are made of the same bytes.
    put(dir + "/t.dbf", data, size);
    put(dir + "/t.dbm", data + size / 2, size - size / 2);
    put(dir + "/t.mdx", data + size / 3, size - size / 3);
    walkData(dir + "/t.dbf");
  } else if (kind == 1) {
    put(dir + "/m.dbm", data, size);
    walkMemo(dir + "/m.dbm", data, size);
  } else {
    put(dir + "/i.mdx", data, size);
    walkIndex(dir + "/i.mdx");
  }
  return 0;
}
