// RecordFilter: a WHERE condition over the fields of one stored table,
// taken apart once per run so that a scan can test each record where its
// bytes lie, without positioning the table on it and without making values.
//
// It takes AND and OR of comparisons (=, <>, <, <=, >, >=) and intervals
// (BETWEEN, two bounds merged) of a whole-number or decimal number field
// ('N') or a DATE field ('D', against dates) of the table with constants or
// bound parameters; anything else is refused at compile time. For a record it
// answers what the condition's own test answers on that record, or "ask"
// when the field's text is no number of the form read here (a blank field,
// an odd text): the caller then positions the table on the record and asks
// the condition itself, so every answer is the general one.
//
// Contracts: compile() reads the constants' values at that moment (a
// parameter's value counts for the whole run); the filter keeps no pointer
// into the heap and may outlive the condition, but its answers hold only for
// records of the layout it was compiled for.
#pragma once

#include <cstdint>
#include <vector>

#include "sql_engine/sql/store/stored_field_place.h"

namespace lomasql {

class SQLCondition;
class SQLDBFFile;
class SQLExpr;
class SQLTable;

class RecordFilter {
 public:
  static constexpr int kAsk = -1;

  // Compiles condition (null: every record qualifies) for the records of
  // file, whose columns belong to table. False when some part is not of
  // the forms taken.
  bool compile(SQLCondition* condition, SQLTable* table, SQLDBFFile* file);
  // 1 the record qualifies, 0 it does not, kAsk the condition must decide.
  int test(const uint8_t* record) const { return nodes_.empty() ? 1 : testNode(0, record); }

 private:
  // kWhole, kScaled compare a whole or decimal field with value by op;
  // kWholeRange, kScaledRange test it against the bounds low and high. A
  // DATE field takes the whole kinds, its value the day number.
  enum class Kind : uint8_t { kAnd, kOr, kWhole, kScaled, kWholeRange, kScaledRange };
  enum class WordForm : uint8_t { kNone, kWholeWord, kScaledWord };
  struct Node {
    Kind kind;
    bool negated;        // the condition's NOT mark
    bool hasLow;         // ranges: which bounds there are, and whether
    bool hasHigh;        // each one is inclusive
    bool lowInclusive;
    bool highInclusive;
    int32_t op;          // comparison operator (cmpop)
    uint32_t left;       // kAnd, kOr: node index of each part
    uint32_t right;
    StoredFieldPlace place;  // the field
    int64_t value;       // the constant (low bound), as a whole number or scaled
    int64_t high;        // ranges: the high bound
    // How the field's last eight bytes are read as one word, worked out at
    // compile time (wordField): kNone when they are not.
    WordForm wordForm;
    uint64_t frontMask;  // the bytes in front of the last eight, all to be blanks
    uint32_t point;      // kScaledWord: the point's byte in the word
    uint32_t mostDigits; // kScaledWord: digits the word may hold
    int64_t scale;       // kScaledWord: what the word's number is multiplied by
  };

  // Appends the node of condition; its index, or -1 when refused.
  int32_t add(SQLCondition* condition, SQLTable* table, SQLDBFFile* file);
  // The field a leaf reads into node (false when refused): a stored number
  // field of table.
  bool placeField(SQLExpr* expr, SQLTable* table, SQLDBFFile* file, Node* node) const;
  // The constant (null: none) as the node's field compares it: false when
  // it is no such value.
  bool constantValue(SQLExpr* constant, const Node& node, int64_t* value) const;
  int testNode(uint32_t i, const uint8_t* record) const;
  // The field's value as the node compares it; false when the condition
  // must decide.
  bool fieldValue(const Node& node, const uint8_t* record, int64_t* value) const;
  // Sets the node's word form for its field and the filter's decimals.
  void planWord(Node* node) const;
  // The field's value as fieldValue gives it, read as one word; false when
  // its bytes are not of the form the word holds.
  static bool wordValue(const Node& node, const uint8_t* record, int64_t* value);

  std::vector<Node> nodes_;  // the root first
  int decimals_ = 0;         // the NUMERIC decimals comparisons scale to
};

}  // namespace lomasql
