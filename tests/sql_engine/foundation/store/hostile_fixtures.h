// Damaged tables for the hostile-file tests and the fuzz replay: a small
// table written by the engine (tagged character and numeric fields, memo
// values, a logical field and a field with a long name), then one fault
// patched into its data, memo or index file.
// Contract: every maker writes "t.dbf" (with "t.dbm" and "t.mdx") into an
// existing, empty directory; the contents are deterministic, so tests can
// compare what they read with rowName/rowNumber/rowMemo.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "sql_engine/foundation/store/byte_order.h"
#include "sql_engine/foundation/store/dbf_layout.h"
#include "sql_engine/foundation/store/dbf_with_index.h"

namespace lomasql::testing {

// The field slots of the table: NAME C12 (tag), NR N6 (tag), MEMO M10, OK L1,
// ABCDEFGHIJKLMNOPQ C5 (slots 5 and 6).
inline std::vector<uint8_t> hostileSlots(uint32_t* count) {
  std::vector<uint8_t> slots(32 * 6, 0);
  uint32_t used = 0;
  used += dbf::makeDescriptor(slots.data() + 32 * used, "name", 'C', 12, 0, true);
  used += dbf::makeDescriptor(slots.data() + 32 * used, "nr", 'N', 6, 0, true);
  used += dbf::makeDescriptor(slots.data() + 32 * used, "memo", 'M', 10, 0, false);
  used += dbf::makeDescriptor(slots.data() + 32 * used, "ok", 'L', 1, 0, false);
  used += dbf::makeDescriptor(slots.data() + 32 * used, "abcdefghijkLmnopq", 'C', 5, 0, false);
  *count = used;
  return slots;
}

inline std::string rowName(uint32_t i) { return "N" + std::to_string(i * 7 % 13); }
inline std::string rowNumber(uint32_t i) { return std::to_string(i + 1); }
// Every third value is a chain of two blocks, the others are packed entries.
inline std::string rowMemo(uint32_t i) {
  return std::string(i % 3 == 0 ? 600 + i : 20 + i, static_cast<char>('a' + i % 26));
}

// Appends row i (0-based) to an open table.
inline bool appendHostileRow(DBFwIndex& t, uint32_t i) {
  t.blankRecord();
  t.setMemoNum(3, 0);
  t.setField(0, FieldValue::text(rowName(i)), true);
  t.setField(1, FieldValue::text(rowNumber(i)), true);
  t.setField(2, FieldValue::text(rowMemo(i)), true);
  t.setField(3, FieldValue::bit(i % 2 == 0), true);
  t.setField(4, FieldValue::text("L" + std::to_string(i % 100)), true);
  return t.appendWithKeys(1) != 0;
}

// The valid table of rows 0 .. rows-1, optionally enciphered.
inline bool makeHostileTable(const std::string& dir, uint32_t rows, const char* encoder = nullptr) {
  uint32_t count;
  std::vector<uint8_t> slots = hostileSlots(&count);
  DBFwIndex t;
  if (encoder != nullptr) t.setEncoder(createTableEncoder(encoder, "secret"));
  if (t.create((dir + "/t.dbf").c_str(), slots.data(), count) == 0) return false;
  for (uint32_t i = 0; i < rows; ++i) {
    if (!appendHostileRow(t, i)) return false;
  }
  return t.flush() != 0;
}

inline std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Overwrites bytes of a file in place.
inline void patchFile(const std::string& path, uint64_t at, const std::vector<uint8_t>& bytes) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(at));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// The memo block of row i's value (a chain's first block, or an entry's block).
inline uint32_t memoBlockOf(const std::string& dir, uint32_t i) {
  DBFwIndex t;
  t.setName((dir + "/t.dbf").c_str());
  if (t.open(nullptr) == 0 || t.goTo(i + 1) == 0) return 0;
  return t.getMemoNum(3) & 0xFFFFFFu;
}

// Tag header facts of the tag in slot (root block, item length) of a plain index.
struct TagFacts {
  uint32_t root = 0;
  uint32_t item = 0;
};
inline TagFacts tagFacts(const std::string& dir, uint32_t slot) {
  DBFIndexfile index;
  index.setName((dir + "/t.mdx").c_str());
  TagFacts facts;
  uint8_t header[256];
  if (index.open() == 0 || index.tagHeaderOf(slot, header) == 0) return facts;
  facts.root = store::getU32(header);
  facts.item = store::getU16(header + 18);
  return facts;
}

struct HostileFixture {
  const char* name;
  std::function<bool(const std::string& dir)> make;
};

inline std::vector<HostileFixture> hostileFixtures() {
  return {
      {"valid table with a long field name", [](const std::string& d) { return makeHostileTable(d, 40); }},
      {"valid enciphered table", [](const std::string& d) { return makeHostileTable(d, 40, "AES"); }},
      {"memo length near 2^32",
       [](const std::string& d) {
         if (!makeHostileTable(d, 12)) return false;
         patchFile(d + "/t.dbm", uint64_t{memoBlockOf(d, 0)} * 512 + 4, le32(0xFFFFFE12u));
         return true;
       }},
      {"index pages sharing children",
       [](const std::string& d) {
         // 300 names need several leaves below an interior root: point every
         // child of the root at the first one.
         if (!makeHostileTable(d, 300)) return false;
         const TagFacts tag = tagFacts(d, 1);
         std::vector<uint8_t> page = fileBytes(d + "/t.mdx");
         const uint64_t at = uint64_t{tag.root} * 512;
         if (tag.item == 0 || page.size() < at + 1024) return false;
         const uint32_t count = store::getU32(page.data() + at);
         const uint32_t first = store::getU32(page.data() + at + 8);
         for (uint32_t i = 2; i <= count + 1; ++i) patchFile(d + "/t.mdx", at + 8 + (i - 1) * tag.item, le32(first));
         return count > 0 && store::getU32(page.data() + at + 8 + count * tag.item) != 0;
       }},
      {"memo free list on a live chain",
       [](const std::string& d) {
         if (!makeHostileTable(d, 12)) return false;
         patchFile(d + "/t.dbm", 8, le32(2));
         patchFile(d + "/t.dbm", 12, le32(memoBlockOf(d, 0)));
         return true;
       }},
      {"index free list on a root",
       [](const std::string& d) {
         if (!makeHostileTable(d, 12)) return false;
         patchFile(d + "/t.mdx", 36, le32(tagFacts(d, 2).root));
         patchFile(d + "/t.mdx", 40, le32(1));
         return true;
       }},
      {"index entry for record 0",
       [](const std::string& d) {
         if (!makeHostileTable(d, 12)) return false;
         const TagFacts tag = tagFacts(d, 2);
         patchFile(d + "/t.mdx", uint64_t{tag.root} * 512 + 8 + 4 * tag.item, le32(0));
         return true;
       }},
      {"index entry beyond the records",
       [](const std::string& d) {
         if (!makeHostileTable(d, 12)) return false;
         const TagFacts tag = tagFacts(d, 2);
         patchFile(d + "/t.mdx", uint64_t{tag.root} * 512 + 8 + 4 * tag.item, le32(5000));
         return true;
       }},
      {"index entry repeating a record",
       [](const std::string& d) {
         if (!makeHostileTable(d, 12)) return false;
         const TagFacts tag = tagFacts(d, 2);
         patchFile(d + "/t.mdx", uint64_t{tag.root} * 512 + 8 + 4 * tag.item, le32(2));
         return true;
       }},
      {"descriptor name starting with 0",
       [](const std::string& d) {
         if (!makeHostileTable(d, 12)) return false;
         patchFile(d + "/t.dbf", 32 + 32, {0});
         return true;
       }},
      {"descriptor length changed",
       [](const std::string& d) {
         if (!makeHostileTable(d, 12)) return false;
         patchFile(d + "/t.dbf", 32 + 16, {11});
         return true;
       }},
      {"FoxPro table version",
       [](const std::string& d) {
         if (!makeHostileTable(d, 12)) return false;
         patchFile(d + "/t.dbf", 0, {0xF5});
         return true;
       }},
      {"dBASE IV table version",
       [](const std::string& d) {
         if (!makeHostileTable(d, 12)) return false;
         patchFile(d + "/t.dbf", 0, {0x8B});
         return true;
       }},
  };
}

}  // namespace lomasql::testing
