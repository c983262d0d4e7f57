// Stand-in driver for compilers without libFuzzer: runs the parser fuzz
// target over the files named on the command line (--write-seeds DIR writes
// the seeds for a libFuzzer corpus), or, without arguments, over the seed
// texts and thousands of deterministic mutations of them (byte flips and
// sets, insertions of SQL punctuation, truncations, splices of two seeds).
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

const char* const kSeeds[] = {
    "COMMIT", "BEGIN TRANSACTION", "ROLLBACK TRANS",
    "A + NAME * 2 - (3 / A)", "SUM(A) + 1", "COUNT(DISTINCT A)", "ROUND(SUM(A), 2)",
    "'it\\'s' || \"q\\\"\" || 'x\\x41\\x0aB'", "D '2020-01-02'", "{ts '2001-02-03 04:05:06'}",
    "{fn UCASE(NAME)}", "CAST(A AS NUMERIC(12,3))", "DECODE(A, 1, 'one', 2, 'two', 'many')",
    "TIMESTAMPADD(SQL_TSI_MONTH, 2, CURDATE())", "-1.5E3 * ? + ?", "CURRENT TIMESTAMP",
    "EMP.A + DEPT.A", "/* a /* nested */ comment */ 1", "NUMERIC(20,17)", "(((A)))",
    "IFNULL(?, 0)", "B '1'", "LOMA_DUMMY", "MIN(DISTINCT ?)", "-?",
};

std::vector<uint8_t> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void run(const std::string& text) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
    int n = 0;
    for (const char* seed : kSeeds) std::ofstream(std::string(argv[2]) + "/seed" + std::to_string(n++)) << seed;
    return 0;
  }
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      const std::vector<uint8_t> bytes = slurp(argv[i]);
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    return 0;
  }
  std::mt19937 random(20261216);
  const std::string inserts[] = {"(", ")", ",", "'", "\"", "\\", "?", "*", "/*", "*/", "{", "}",
                                 "(+)", "SUM(", "CAST(", " AS ", "-", ".", "\n", "\t", "\xff", "\\x"};
  const size_t seedCount = sizeof(kSeeds) / sizeof(kSeeds[0]);
  for (const char* seed : kSeeds) run(seed);
  for (int round = 0; round < 2500; ++round) {
    std::string text = kSeeds[random() % seedCount];
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = random() % text.size();
      switch (random() % 5) {
        case 0: text[at] = static_cast<char>(text[at] ^ (1 << (random() % 8))); break;
        case 1: text[at] = static_cast<char>(random() % 256); break;
        case 2: text.insert(at, inserts[random() % (sizeof(inserts) / sizeof(inserts[0]))]); break;
        case 3: text.resize(at); break;
        default: text.insert(at, kSeeds[random() % seedCount]); break;
      }
    }
    run(text);
  }
  return 0;
}
