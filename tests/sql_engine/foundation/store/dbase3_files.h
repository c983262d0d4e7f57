// dBASE III files as another dBASE program writes them, and what
// python3-dbf, a reader independent of this engine, reads of a data file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace lomasql::testing {

// A dBASE III table (version 0x03, 1-byte record prefix) as python3-dbf
// writes it with code page cp850: the code page's mark 0x02 in header byte
// 29, the date of last change 2026-12-24 in bytes 1-3, the fields NAME
// C(10), FLAG L, QTY N(5,0) and ODD C(3) (offsets in the descriptors), the
// records 'Müller' (the umlaut in code page 850) T 7 'x' and 'Bauer' F 3
// 'y', then 0x1A.
inline std::string dBase3Cp850File() {
  struct Field {
    const char* name;
    char type;
    int length;
  };
  const std::vector<Field> fields = {{"NAME", 'C', 10}, {"FLAG", 'L', 1}, {"QTY", 'N', 5}, {"ODD", 'C', 3}};
  std::string file(32, '\0');
  file[0] = 0x03;
  file[1] = 126;
  file[2] = 12;
  file[3] = 24;
  file[4] = 2;
  file[8] = static_cast<char>(32 + 32 * fields.size() + 1);
  file[10] = 20;  // 1 + 10 + 1 + 5 + 3
  file[29] = 0x02;
  int offset = 1;
  for (const Field& f : fields) {
    std::string slot(32, '\0');
    slot.replace(0, std::string(f.name).size(), f.name);
    slot[11] = f.type;
    slot[12] = static_cast<char>(offset);
    slot[16] = static_cast<char>(f.length);
    file += slot;
    offset += f.length;
  }
  file += '\x0d';
  file += " M\x81ller    T    7x  ";
  file += " Bauer     F    3y  ";
  return file + '\x1a';
}

// python3-dbf reads the data file at path as expected: its records, each
// as its fields joined by '|' (texts without trailing blanks, "*" before a
// deleted one), on one line, behind the name of the code page it decodes
// the texts by and ": " when withCodePage; the texts in UTF-8. A file it
// cannot read gives its error instead. The Windows build of the tests runs
// where there is no Python: the engine's own bytes are checked there, this
// reader only in the Linux run.
inline void expectReadByPython(const std::string& path, const std::string& expected, bool withCodePage = false) {
#ifdef _WIN32
  (void)path;
  (void)expected;
  (void)withCodePage;
#else
  const std::string command =
      "/usr/bin/python3 -W ignore -c \"import dbf,sys\n"
      "sys.stdout.reconfigure(encoding='utf-8')\n"
      "t=dbf.Table(sys.argv[1]); t.open()\n"
      "rows=' '.join(('*' if dbf.is_deleted(r) else '') + "
      "'|'.join(v.rstrip() if isinstance(v, str) else str(v) for v in r) for r in t)\n"
      "print((t.codepage.name + ': ' if sys.argv[2] == '1' else '') + rows)\n"
      "t.close()\" " +
      path + (withCodePage ? " 1" : " 0") + " 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  EXPECT_EQ(out, expected) << path;
#endif
}

}  // namespace lomasql::testing
