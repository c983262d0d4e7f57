// The plain bytes of records a table file has just read, kept for a reader
// that goes to those records next (SQLDBFFile::gotoRecordImage) instead of
// reading them again. Valid only while the table is unchanged: the filler
// and the reader are one statement's run under its table lock. The bytes are
// shared and never changed once handed out, so a copy of the images costs
// nothing and may outlive the run that filled them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lomasql {

struct RecordImages {
  std::shared_ptr<const std::vector<uint8_t>> bytes;   // length bytes a record, in the order they were read
  std::shared_ptr<const std::vector<uint32_t>> order;  // for each record handed out, its place in bytes
  uint32_t length = 0;                                 // the record length

  const uint8_t* at(size_t i) const { return bytes->data() + size_t{(*order)[i]} * length; }
  bool empty() const { return !order || order->empty(); }
  void clear() {
    bytes.reset();
    order.reset();
    length = 0;
  }
  // Room in room for count records of recordLength bytes. Megabytes of
  // them are filled at once, so the system is asked to back the room with
  // large pages (a hint): far fewer page faults than one each 4 KiB.
  static void reserve(std::vector<uint8_t>* room, uint32_t recordLength, size_t count);
};

}  // namespace lomasql
