// Records every answer of a kernel library's calculating entry points over a
// list of contracts, in a lossless text form, so that two builds of one
// kernel (the Linux library and the 32-bit Windows DLL under wine) can be
// compared byte for byte. One source for both platforms: the library is
// loaded as its host loads it (dlopen, or LoadLibrary with the decorated
// stdcall names).
//
//   entry_recorder contracts <seed> <count> <output> <sample>...
//     writes the samples and <count> seeded variations of them: each a
//     sample with one to three slots replaced by a value another sample has
//     in that slot, a small code, a neighbour of the old value or any value
//     some sample holds. Decimal texts are read here alone; the list keeps
//     each input as the bits of its double.
//   entry_recorder run <library> <contracts> <output>
//     a line of interface queries (tarvo_qif), then one line per entry
//     point and contract: the code, every byte of the output vector and of
//     the message buffer (filled with a pattern before the call, so that a
//     byte the call leaves shows as well).
// Exit status 0 when every contract was run, 1 on a usage, file or
// library failure; on Windows 3 when a call faults (reported with its
// contract, without a debugger).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "kernel_runtime/field.h"

#if defined(_WIN32) && !defined(_WIN64)
#define ENTRY_CALL __stdcall
#else
#define ENTRY_CALL
#endif

namespace {

constexpr int kInputs = 121;
constexpr int kOutputs = 3;
constexpr int kMessageBytes = 512;   // more than the 401 a call may write
constexpr unsigned char kMessageFill = 0xA5;
constexpr unsigned char kOutputFill = 0x5A;

using tarvo_fn = int32_t(ENTRY_CALL*)(const double*, double*);
using tarvo_msg_fn = int32_t(ENTRY_CALL*)(const double*, int32_t, double*, int32_t, char*, int32_t);
using tarvo_str_fn = int32_t(ENTRY_CALL*)(const field*, int32_t, field*, int32_t, char*, int32_t);
using tarvo_qif_fn = int32_t(ENTRY_CALL*)(uint8_t, uint16_t, char*);

struct contract {
  std::string label;
  double in[kInputs];
};

// splitmix64: the same sequence on every platform and compiler.
struct sequence {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

uint64_t bits_of(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}
double double_of(uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

void append_hex(std::string& s, const void* data, std::size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
}
void append_u64(std::string& s, uint64_t v) {
  static const char kDigits[] = "0123456789abcdef";
  for (int shift = 60; shift >= 0; shift -= 4) s += kDigits[(v >> shift) & 15];
}
void append_int(std::string& s, int32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
  s += text;
}

bool read_file(const char* path, std::string& text) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}
bool write_file(const char* path, const std::string& text) {
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && written;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    const std::size_t start = i;
    while (i < text.size() && !(text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

int make_contracts(uint64_t seed, std::size_t count, const char* output, int files, char** paths) {
  std::vector<contract> samples;
  for (int f = 0; f < files; ++f) {
    std::string text;
    if (!read_file(paths[f], text)) {
      std::fprintf(stderr, "entry_recorder: cannot read %s\n", paths[f]);
      return 1;
    }
    const std::vector<std::string> words = words_of(text);
    if (words.size() != kInputs) {
      std::fprintf(stderr, "entry_recorder: %s holds %d numbers, not %d\n", paths[f],
                   static_cast<int>(words.size()), kInputs);
      return 1;
    }
    contract c;
    c.label = base_name(paths[f]);
    for (int i = 0; i < kInputs; ++i) c.in[i] = std::strtod(words[static_cast<std::size_t>(i)].c_str(), nullptr);
    samples.push_back(c);
  }
  if (samples.empty()) {
    std::fprintf(stderr, "entry_recorder: no sample contracts\n");
    return 1;
  }
  static const double kSmallCodes[] = {-1, 0, 1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 20, 21, 25, 61, 70, 99, 112, 999};
  std::set<uint64_t> pool_bits;
  for (const contract& c : samples)
    for (double x : c.in) pool_bits.insert(bits_of(x));
  const std::vector<uint64_t> pool(pool_bits.begin(), pool_bits.end());

  std::vector<contract> all = samples;
  sequence random{seed};
  for (std::size_t n = 0; n < count; ++n) {
    const contract& base = samples[random.below(samples.size())];
    contract c = base;
    c.label = "random" + std::to_string(n) + ":" + base.label;
    const std::size_t changes = 1 + random.below(3);
    for (std::size_t k = 0; k < changes; ++k) {
      const std::size_t slot = random.below(kInputs);
      double value;
      switch (random.below(4)) {
        case 0: value = samples[random.below(samples.size())].in[slot]; break;
        case 1: value = kSmallCodes[random.below(sizeof kSmallCodes / sizeof kSmallCodes[0])]; break;
        case 2: value = c.in[slot] + static_cast<double>(random.below(5)) - 2; break;
        default: value = double_of(pool[random.below(pool.size())]); break;
      }
      c.in[slot] = value;
      c.label += "+" + std::to_string(slot) + "=";
      append_u64(c.label, bits_of(value));
    }
    all.push_back(c);
  }

  std::string text;
  for (const contract& c : all) {
    text += c.label;
    for (double x : c.in) {
      text += ' ';
      append_u64(text, bits_of(x));
    }
    text += '\n';
  }
  if (!write_file(output, text)) {
    std::fprintf(stderr, "entry_recorder: cannot write %s\n", output);
    return 1;
  }
  return 0;
}

bool parse_u64(const std::string& word, uint64_t& v) {
  if (word.size() != 16) return false;
  v = 0;
  for (char ch : word) {
    int d;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else return false;
    v = v << 4 | static_cast<uint64_t>(d);
  }
  return true;
}

bool read_contracts(const char* path, std::vector<contract>& contracts) {
  std::string text;
  if (!read_file(path, text)) return false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::vector<std::string> words = words_of(text.substr(start, end - start));
    start = end + 1;
    if (words.empty()) continue;
    if (words.size() != kInputs + 1) return false;
    contract c;
    c.label = words[0];
    for (int i = 0; i < kInputs; ++i) {
      uint64_t b;
      if (!parse_u64(words[static_cast<std::size_t>(i) + 1], b)) return false;
      std::memcpy(&c.in[i], &b, sizeof b);
    }
    contracts.push_back(c);
  }
  return true;
}

#if defined(_WIN32)
const char* g_running = "";   // the contract and entry point being called

LONG WINAPI report_fault(EXCEPTION_POINTERS* info) {
  std::fprintf(stderr, "entry_recorder: exception 0x%08lx in %s\n",
               static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode), g_running);
  std::fflush(stderr);
  ExitProcess(3);
}
#endif

struct library {
  tarvo_fn plain = nullptr;
  tarvo_msg_fn msg = nullptr;
  tarvo_str_fn str = nullptr;
  tarvo_qif_fn qif = nullptr;
};

bool load(const char* path, library& lib) {
#if defined(_WIN32)
  HMODULE h = LoadLibraryA(path);
  if (h == nullptr) return false;
#if defined(_WIN64)
  const char* names[] = {"tarvo", "tarvo_msg", "tarvo_str", "tarvo_qif"};
#else
  const char* names[] = {"_tarvo@8", "_tarvo_msg@24", "_tarvo_str@24", "_tarvo_qif@12"};
#endif
  FARPROC symbols[4];
  for (int i = 0; i < 4; ++i) {
    symbols[i] = GetProcAddress(h, names[i]);
    if (symbols[i] == nullptr) return false;
  }
  lib.plain = reinterpret_cast<tarvo_fn>(reinterpret_cast<void*>(symbols[0]));
  lib.msg = reinterpret_cast<tarvo_msg_fn>(reinterpret_cast<void*>(symbols[1]));
  lib.str = reinterpret_cast<tarvo_str_fn>(reinterpret_cast<void*>(symbols[2]));
  lib.qif = reinterpret_cast<tarvo_qif_fn>(reinterpret_cast<void*>(symbols[3]));
#else
  void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) return false;
  lib.plain = reinterpret_cast<tarvo_fn>(dlsym(h, "tarvo"));
  lib.msg = reinterpret_cast<tarvo_msg_fn>(dlsym(h, "tarvo_msg"));
  lib.str = reinterpret_cast<tarvo_str_fn>(dlsym(h, "tarvo_str"));
  lib.qif = reinterpret_cast<tarvo_qif_fn>(dlsym(h, "tarvo_qif"));
#endif
  return lib.plain != nullptr && lib.msg != nullptr && lib.str != nullptr && lib.qif != nullptr;
}

// Writes each line as soon as it is made, so that a call that kills the
// process leaves every answer before it in the file.
bool emit(FILE* f, const std::string& line) {
  return std::fwrite(line.data(), 1, line.size(), f) == line.size() && std::fflush(f) == 0;
}

int run(const char* library_path, const char* contracts_path, const char* output) {
  library lib;
  if (!load(library_path, lib)) {
    std::fprintf(stderr, "entry_recorder: cannot load the entry points of %s\n", library_path);
    return 1;
  }
  std::vector<contract> contracts;
  if (!read_contracts(contracts_path, contracts)) {
    std::fprintf(stderr, "entry_recorder: cannot read the contracts of %s\n", contracts_path);
    return 1;
  }
  FILE* f = std::fopen(output, "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "entry_recorder: cannot write %s\n", output);
    return 1;
  }
#if defined(_WIN32)
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(report_fault);
  std::string running;
#endif
  bool ok = true;
  {
    std::string line = "qif";
    for (uint8_t kind = 0; kind < 3; ++kind) {
      char name[4];
      std::memset(name, kMessageFill, sizeof name);
      line += ' ';
      append_int(line, lib.qif(kind, 7, name));
      line += ' ';
      append_hex(line, name, sizeof name);
    }
    line += '\n';
    ok = emit(f, line);
  }
  for (const contract& c : contracts) {
    if (!ok) break;
    char message[kMessageBytes];
    double out[kOutputs];
#if defined(_WIN32)
    running = c.label + " (tarvo_msg, tarvo_str, tarvo)";
    g_running = running.c_str();
#endif

    std::string line = c.label + " msg ";
    std::memset(message, kMessageFill, sizeof message);
    std::memset(out, kOutputFill, sizeof out);
    append_int(line, lib.msg(c.in, kInputs, out, kOutputs, message, kMessageBytes));
    line += ' ';
    append_hex(line, out, sizeof out);
    line += ' ';
    append_hex(line, message, sizeof message);
    line += '\n';
    ok = emit(f, line);

    field fin[kInputs];
    field fout[kOutputs];
    std::memset(fin, 0, sizeof fin);
    for (int i = 0; i < kInputs; ++i) std::memcpy(fin[i].payload, &c.in[i], sizeof(double));
    std::memset(fout, kOutputFill, sizeof fout);
    std::memset(message, kMessageFill, sizeof message);
    line = c.label + " str ";
    append_int(line, lib.str(fin, kInputs, fout, kOutputs, message, kMessageBytes));
    line += ' ';
    append_hex(line, fout, sizeof fout);
    line += ' ';
    append_hex(line, message, sizeof message);
    line += '\n';
    ok = ok && emit(f, line);

    std::memset(out, kOutputFill, sizeof out);
    line = c.label + " plain ";
    append_int(line, lib.plain(c.in, out));
    line += ' ';
    append_hex(line, out, sizeof out);
    line += '\n';
    ok = ok && emit(f, line);
  }
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::fprintf(stderr, "entry_recorder: cannot write %s\n", output);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 6 && std::strcmp(argv[1], "contracts") == 0) {
    const uint64_t seed = std::strtoull(argv[2], nullptr, 10);
    const unsigned long long count = std::strtoull(argv[3], nullptr, 10);
    return make_contracts(seed, static_cast<std::size_t>(count), argv[4], argc - 5, argv + 5);
  }
  if (argc == 5 && std::strcmp(argv[1], "run") == 0) return run(argv[2], argv[3], argv[4]);
  std::fprintf(stderr,
               "usage: entry_recorder contracts <seed> <count> <output> <sample>...\n"
               "       entry_recorder run <library> <contracts> <output>\n");
  return 1;
}
