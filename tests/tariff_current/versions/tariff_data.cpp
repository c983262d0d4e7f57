/*
 * Answers tariff lookups from test data files by plain filtering, so a caller can compare the
 * results with another implementation. A lookup name leads to its catalogue entry, the entry to a
 * CSV table, and each key of the entry then narrows the table's rows until one supplies the value.
 * Catalogue and tables are kept in function-local statics, so each file is read once per process
 * and later edits to it go unseen. The remaining functions take apart the catalogue's callers text
 * and convert text encoding.
 */
#include "tariff_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tarvo_test {

namespace {

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(part);
  // getline yields no last empty part, so "a,b," would lose its third cell and a row would come
  // out too short. An empty text still gives no parts at all.
  if (!s.empty() && s.back() == sep) parts.emplace_back();
  return parts;
}

// The rows of a catalogue file, each by its column names (the header line).
std::vector<std::map<std::string, std::string>> read_tsv(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<std::map<std::string, std::string>> rows;
  std::vector<std::string> header;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> cells = split(line, '\t');
    if (header.empty()) {
      header = cells;
      continue;
    }
    std::map<std::string, std::string> row;
    // A row shorter than the header simply lacks the last names, which catalogue() then reads as
    // empty strings through operator[].
    for (std::size_t i = 0; i < header.size() && i < cells.size(); ++i) row[header[i]] = cells[i];
    rows.push_back(std::move(row));
  }
  return rows;
}

tarvo_model::var var_named(const std::string& name) {
// Expands to one comparison per model variable, so the names accepted here follow the model's own
// list.
#define TARVO_TEST_VAR(n, slot) \
  if (name == #n) return tarvo_model::n;
  TARVO_MODEL_VARIABLES(TARVO_TEST_VAR)
#undef TARVO_TEST_VAR
  ADD_FAILURE() << "no model variable " << name;
  return tarvo_model::var{};
}

struct csv_table {
  int key_columns = 0;
  std::vector<std::vector<double>> rows;
};

// The returned reference stays valid while further tables are loaded, because std::map does not
// move its elements on insertion. A file that cannot be opened is cached as an empty table: the
// failure is reported once, and later lookups in it just miss.
const csv_table& table(const std::string& name) {
  static std::map<std::string, csv_table> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  csv_table t;
  std::ifstream in(std::string(TARVO_TEST_TABLE_DIR) + "/" + name + ".csv");
  EXPECT_TRUE(in.good()) << "table " << name;
  std::string line;
  std::getline(in, line);
  for (const std::string& column : split(line, ','))
    if (column.rfind("result_", 0) != 0) ++t.key_columns;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<double> row;
    for (const std::string& cell : split(line, ','))
      row.push_back(std::strtod(cell.c_str(), nullptr));
    t.rows.push_back(std::move(row));
  }
  return cache.emplace(name, std::move(t)).first->second;
}

}  // namespace

const std::map<std::string, catalogue_entry>& catalogue() {
  static const std::map<std::string, catalogue_entry> all = [] {
    std::map<std::string, catalogue_entry> m;
    const std::string dir = TARVO_TEST_CATALOGUE_DIR;
    for (auto& r : read_tsv(dir + "/range_lookups.tsv")) {
      catalogue_entry e;
      e.lookup = r["lookup"];
      e.table = r["table"];
      for (const std::string& k : split(r["keys"], ',')) {
        const auto blank = k.find(' ');
        e.keys.emplace_back(k.substr(0, blank), k.substr(blank + 1));
      }
      e.result_column = std::atoi(r["result_column"].c_str());
      e.result_columns = std::atoi(r["result_columns"].c_str());
      e.on_miss = r["on_miss"];
      e.callers = r["callers"];
      // A repeated name replaces the earlier entry; the exact lookups are read second, so they win
      // over a range lookup of the same name.
      m[e.lookup] = e;
    }
    for (auto& r : read_tsv(dir + "/exact_lookups.tsv")) {
      catalogue_entry e;
      e.lookup = r["lookup"];
      e.table = r["table"];
      e.exact = true;
      for (const std::string& k : split(r["keys"], ',')) e.keys.emplace_back(k, "EQ");
      e.result_column = std::atoi(r["column"].c_str());
      e.column_name = r["column_name"];
      e.on_miss = r["on_miss"];
      e.callers = r["callers"];
      m[e.lookup] = e;
    }
    return m;
  }();
  return all;
}

std::set<int> caller_versions(const std::string& callers) {
  // Must stay ascending: a range is expanded by walking this list, not by counting months. From
  // 10/2018 to 10/2020 gives 201810, 201910 and 202010. A range whose start is not listed adds
  // nothing, while a single date is added unchecked.
  static const int kOrder[] = {201010, 201110, 201210, 201310, 201510, 201605, 201610,
                               201703, 201710, 201805, 201810, 201910, 202010};
  const auto version = [](const std::string& text) {
    // "MM/YYYY"
    return std::atoi(text.substr(3, 4).c_str()) * 100 + std::atoi(text.substr(0, 2).c_str());
  };
  std::set<int> out;
  if (callers.empty() || !std::isdigit(static_cast<unsigned char>(callers[0]))) return out;
  const std::string dash = "\xe2\x80\x93";  // the en dash of a range
  for (std::string item : split(callers, ',')) {
    while (!item.empty() && item.front() == ' ') item.erase(0, 1);
    item = item.substr(0, item.find(' '));  // drop the cover letters
    const auto d = item.find(dash);
    if (d == std::string::npos) {
      out.insert(version(item));
      continue;
    }
    const int from = version(item.substr(0, d)), to = version(item.substr(d + dash.size()));
    bool inside = false;
    for (int v : kOrder) {
      if (v == from) inside = true;
      if (inside) out.insert(v);
      if (v == to) break;
    }
  }
  return out;
}

std::string caller_covers(const std::string& callers) {
  const auto blank = callers.rfind(' ');
  if (blank == std::string::npos) return "";
  const std::string last = callers.substr(blank + 1);
  // In "10/2018, 10/2019" the last word is a date, and its digits keep it from being taken for
  // cover letters.
  return std::all_of(last.begin(), last.end(), [](char c) { return c == '/' || std::isupper(c); })
             ? last
             : "";
}

double table_value(const std::string& lookup, const std::map<tarvo_model::var, double>& values,
                   bool* found) {
  // An unknown lookup name throws std::out_of_range here.
  const catalogue_entry& e = catalogue().at(lookup);
  const csv_table& t = table(e.table);
  std::vector<const std::vector<double>*> left;
  for (const auto& row : t.rows) left.push_back(&row);
  // Key k is compared with column k, so the catalogue must list the keys in the table's column
  // order.
  for (std::size_t k = 0; k < e.keys.size(); ++k) {
    // A variable the caller left out counts as 0.
    const double key =
        values.count(var_named(e.keys[k].first)) ? values.at(var_named(e.keys[k].first)) : 0;
    const std::string& op = e.keys[k].second;
    // The bound that the operator selects among the rows left.
    bool have = false;
    double bound = 0;
    // With GE, key 12 and column values 10, 15 and 20, the bound becomes 15 and only rows holding
    // 15 remain. The next key searches just those, with no return to 20 if it finds nothing.
    for (const auto* row : left) {
      const double v = (*row)[k];
      const bool fits = op == "EQ"   ? v == key
                        : op == "GE" ? v >= key
                        : op == "GT" ? v > key
                        : op == "LE" ? v <= key
                                     : v < key;
      if (!fits) continue;
      const bool better = !have || ((op == "GE" || op == "GT")   ? v < bound
                                    : (op == "LE" || op == "LT") ? v > bound
                                                                 : false);
      if (better) bound = v, have = true;
    }
    std::vector<const std::vector<double>*> next;
    // Without a bound no row survives, and the remaining keys leave the list empty.
    if (have)
      for (const auto* row : left)
        if ((*row)[k] == bound) next.push_back(row);
    left = std::move(next);
  }
  if (found) *found = !left.empty();
  if (left.empty()) {
    // Skips the 8 characters of "default:". Any other miss text gives 0, which only `found`
    // distinguishes from a real zero.
    if (e.on_miss.rfind("default:", 0) == 0) return std::strtod(e.on_miss.c_str() + 8, nullptr);
    return 0.0;
  }
  // Filtering keeps file order, so the earliest of several remaining rows wins.
  const std::vector<double>& row = *left.front();
  // Exact lookups index the whole row from 0, key columns included.
  if (e.exact) return row[e.result_column];
  // Range results are counted from 1 among the trailing columns: with 5 cells, 2 of them results,
  // result 1 is index 5 - 2 + 1 - 1 = 3.
  return row[row.size() - e.result_columns + e.result_column - 1];
}

std::string cp1252(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Joins a two-byte sequence and steps over its second byte: c3 bc becomes fc. Characters
      // above U+00FF do not fit this scheme.
      const unsigned char d = static_cast<unsigned char>(utf8[++i]);
      out += static_cast<char>(((c & 0x1f) << 6) | (d & 0x3f));
    }
  }
  return out;
}

}  // namespace tarvo_test
