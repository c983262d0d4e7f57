// The fuzz input of a whole table: its data, memo and index files and a tail
// of operation bytes, in one buffer:
//   kind 3, flags (bit 0: enciphered with the passphrase "secret"),
//   u32 length + data file, u32 length + memo file, u32 length + index file,
//   operation bytes.
// Contract: decoding never fails; a length beyond the input takes what is
// left, and a file of length 0 is absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace storefuzz {

constexpr uint8_t kTableKind = 3;
constexpr uint8_t kEnciphered = 1;

struct TableInput {
  uint8_t flags = 0;
  std::vector<uint8_t> dbf, dbm, mdx, ops;
};

inline void appendPart(std::vector<uint8_t>* out, const std::vector<uint8_t>& part) {
  const auto n = static_cast<uint32_t>(part.size());
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(n >> (8 * i)));
  out->insert(out->end(), part.begin(), part.end());
}

inline std::vector<uint8_t> encodeTableInput(const TableInput& in) {
  std::vector<uint8_t> out{kTableKind, in.flags};
  appendPart(&out, in.dbf);
  appendPart(&out, in.dbm);
  appendPart(&out, in.mdx);
  out.insert(out.end(), in.ops.begin(), in.ops.end());
  return out;
}

// Tables the target found consistent and checked against its model so far.
uint64_t modelledTables();

// data/size start after the kind byte.
inline TableInput decodeTableInput(const uint8_t* data, size_t size) {
  TableInput in;
  size_t at = 0;
  if (at < size) in.flags = data[at++];
  for (std::vector<uint8_t>* part : {&in.dbf, &in.dbm, &in.mdx}) {
    uint32_t n = 0;
    for (int i = 0; i < 4 && at < size; ++i) n |= uint32_t{data[at++]} << (8 * i);
    const size_t take = n < size - at ? n : size - at;
    part->assign(data + at, data + at + take);
    at += take;
  }
  in.ops.assign(data + at, data + size);
  return in;
}

}  // namespace storefuzz
