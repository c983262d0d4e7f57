// SQLEncoder and Blob on the engine heap: the term wraps the cipher, keeps it
// across a compaction, never writes the key into SQL text; Blob copies and
// survives compaction.
#include "sql_engine/foundation/store/sql_encoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/store/blob.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/text/string.h"

namespace lomasql {
namespace {

// Cells that a relocation hook re-points, so the test may hold heap objects
// across a compaction.
void* g_cells[2];
void relocateCells() {
  for (void*& c : g_cells) Heap::hpRelocate(&c);
}

TEST(SQLEncoder, WrapsTheCipherAcrossCompaction) {
  foundationInitialize();
  std::vector<String*> garbage;
  for (int i = 0; i < 50; ++i) garbage.push_back(new String("garbage before the encoder"));
  static ClsInitializer hook(relocateCells);
  g_cells[0] = createEncoder("AES", "secret-pass");
  ASSERT_NE(g_cells[0], nullptr);
  g_cells[1] = new Blob();
  ASSERT_EQ(static_cast<Blob*>(g_cells[1])->set("\x01\x02\x03", 3), 1);
  for (String* s : garbage) delete s;
  void* before = g_cells[0];
  Heap::hpCompact();
  EXPECT_NE(g_cells[0], before);  // the term moved
  auto* enc = static_cast<SQLEncoder*>(g_cells[0]);
  auto* blob = static_cast<Blob*>(g_cells[1]);
  EXPECT_STREQ(enc->name(), "AES");
  EXPECT_EQ(enc->blockSize(), 16u);
  uint8_t block[16] = {1, 2, 3};
  enc->encrypt(block, 16);
  EncoderRef same = createTableEncoder("AES", "secret-pass");
  uint8_t expected[16] = {1, 2, 3};
  same->encrypt(expected, 16);
  EXPECT_EQ(std::memcmp(block, expected, 16), 0);
  enc->decrypt(block, 16);
  EXPECT_EQ(block[2], 3);
  String key;
  enc->appendKey(key);
  EXPECT_EQ(std::string(key.text()), same->keyText());
  String sql;
  EXPECT_EQ(enc->toSQL(sql), 1);
  EXPECT_EQ(std::string(sql.text()).find("secret"), std::string::npos);
  EXPECT_NE(std::string(sql.text()).find("'AES')"), std::string::npos);
  ASSERT_EQ(blob->size(), 3u);
  EXPECT_EQ(blob->data()[2], 3);
  EXPECT_EQ(blob->set(nullptr, 5), 0);
  EXPECT_EQ(blob->size(), 0u);
  delete blob;
  SQLTerm::release(enc);
  EXPECT_EQ(createEncoder("aes", "x"), nullptr);
}

}  // namespace
}  // namespace lomasql
