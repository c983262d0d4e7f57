// The SQL term around a table cipher.
#include "sql_engine/foundation/store/sql_encoder.h"

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/text/string.h"

namespace lomasql {

SQLEncoder::SQLEncoder(EncoderRef cipher) : cipher_(new EncoderRef(std::move(cipher))) {}

// Drops this term's reference only; the cipher lives on while another EncoderRef holds it.
SQLEncoder::~SQLEncoder() { delete cipher_; }

int SQLEncoder::appendKey(String& text) {
  std::string key = (*cipher_)->keyText();
  text.assign(key.c_str(), static_cast<uint32_t>(key.size()), 0);
  // A std::string frees its memory without clearing it, so this local copy of the key is wiped by
  // hand.
  secureWipe(key.data(), key.size());
  return 1;
}

int SQLEncoder::toSQL(String& out) {
  std::string clause = (*cipher_)->toSQL();
  out.append(clause.c_str());
  return 1;
}

SQLEncoder* createEncoder(const char* name, const char* passphrase) {
  EncoderRef cipher = createTableEncoder(name, passphrase);
  // An unknown algorithm name ends here, so cipher_ always refers to a real cipher.
  if (!cipher) return nullptr;
  return new SQLEncoder(std::move(cipher));
}

}  // namespace lomasql
