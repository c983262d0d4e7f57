// StoredFieldPlace: where a field lies in the records of one open of a
// stored table, kept by a reader that reads the same field row after row
// (SQLDBFFile::currentFieldText) so that it is not looked up again for
// every record.
//
// Contracts: a default place names no layout; the file that fills it stamps
// it with the layout it was found in and looks it up anew whenever the stamp
// or the index differs, so a place kept across opens, files or heap moves is
// never used stale. Plain data: it may be copied and moved freely.
#pragma once

#include <cstdint>

namespace lomasql {

struct StoredFieldPlace {
  uint64_t stamp = 0;  // the layout it was found in (DBFFile::layoutStamp); 0: none yet
  int32_t index = -1;  // the field's column index
  uint32_t offset = 0;
  uint32_t length = 0;
  uint8_t type = 0;  // dBASE type letter
  uint8_t decimals = 0;
};

}  // namespace lomasql
