// The keyword answer of the database metadata: the engine's keywords that
// are not SQL-92 reserved words, in the engine's keyword order, separated by
// commas without blanks. Both lists are fixed here; the metadata is their
// only reader.
#pragma once

namespace lomasql {

class String;

// Replaces out's text with the answer.
void sqlKeywordsAnswer(String& out);

}  // namespace lomasql
