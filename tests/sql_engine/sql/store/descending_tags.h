// Turns tags of an index file descending, as a file made elsewhere may have
// them (this engine's CREATE TABLE makes ascending ones), so tests can search
// such tags. The index must hold no keys yet and no connection may have it
// open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sql_engine/foundation/store/index_file.h"

namespace lomasql::testing {

inline bool turnedDescending(const std::string& indexPath, const std::vector<const char*>& tags) {
  DBFIndexfile index;
  if (index.setName(indexPath.c_str()) != 1 || index.open() != 1) return false;
  bool ok = true;
  for (const char* tag : tags) {
    const uint32_t slot = index.findTagSlot(tag);
    uint8_t header[256];
    ok = ok && slot != 0 && index.tagHeaderOf(slot, header) == 1;
    if (!ok) break;
    header[8] |= 0x08;
    ok = index.writeTagHeader(index.slotHeaderBlock(slot), header) == 1;
  }
  return index.close() == 1 && ok;
}

}  // namespace lomasql::testing
