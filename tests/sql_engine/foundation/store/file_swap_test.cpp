// The replacement of a table's files and what opening the directory again
// does with one a crash left half done: a swap marker is finished, an undo
// marker puts the backups back, a marker cut short is dropped; each of them
// settles the same when a crash repeats it; and a power cut before any
// operation of a swap leaves all old or all new files. Also what opening
// again removes of the temporary and companion files a crash left.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "sql_engine/foundation/store/file_faults.h"
#include "sql_engine/foundation/store/file_swap.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"

namespace lomasql {
namespace {

using testing::TempDir;

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<none>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> names(const TempDir& dir) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) out.insert(e.path().filename().string());
  return out;
}

// The marker as the swap writes it: kind, one line a file, a check of both.
std::string marker(const std::string& kind, const std::string& lines) {
  const std::string body = kind + "\n" + lines;
  uint32_t h = 2166136261u;
  for (unsigned char c : body) h = (h ^ c) * 16777619u;
  return body + "end " + std::to_string(h) + "\n";
}

const std::string kLines = "t1.dkr\tt.dbf\tt.dbk\nt1.dbm\tt.dbm\tt.dkm\n";

struct HalfDone {
  const char* name;
  std::string markerText;
  bool dataRenamed;      // the crash came after the data file's rename
  std::string dbf, dbm;  // what the table's files hold afterwards
};

TEST(FileSwap, OpeningAgainFinishesOrUndoesAHalfDoneSwapAndRepeatsSafely) {
  const HalfDone cases[] = {
      {"swap marker: the data file was renamed, the memo not", marker("swap", kLines), true, "new data", "new memo"},
      {"swap marker: nothing renamed yet", marker("swap", kLines), false, "new data", "new memo"},
      {"undo marker: the backups go back", marker("undo", kLines), true, "old data", "old memo"},
      {"marker cut short: no rename had begun", marker("swap", kLines).substr(0, 30), false, "old data", "old memo"},
      {"scrambled marker: no rename had begun", marker("swap", kLines).replace(0, 4, "undo"), false, "old data",
       "old memo"},
  };
  for (const HalfDone& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The state a crash left: backups made, perhaps the data file renamed, the memo not.
    put(dir.file("t.dbk"), "old data");
    put(dir.file("t.dbf"), c.dataRenamed ? "new data" : "old data");
    if (!c.dataRenamed) put(dir.file("t1.dkr"), "new data");
    put(dir.file("t.dbm"), "old memo");
    put(dir.file("t.dkm"), "old memo");
    put(dir.file("t1.dbm"), "new memo");
    put(dir.file("t.dks"), c.markerText);
    for (int run = 0; run < 2; ++run) {  // a crash during the first run leaves it to the second
      EXPECT_TRUE(finishSwaps(dir.path()));
      EXPECT_EQ(contentOf(dir.file("t.dbf")), c.dbf);
      EXPECT_EQ(contentOf(dir.file("t.dbm")), c.dbm);
      EXPECT_EQ(names(dir).count("t.dks"), 0u);
    }
  }
}

TEST(FileSwap, AFileOfTheMarkersNameThatNoSwapWroteIsLeftAlone) {
  TempDir dir;
  put(dir.file("notes.dks"), "someone's notes");
  put(dir.file("t.dks"), "");  // a marker whose write never reached the disk
  EXPECT_TRUE(finishSwaps(dir.path()));
  EXPECT_EQ(contentOf(dir.file("notes.dks")), "someone's notes");
  EXPECT_EQ(names(dir).count("t.dks"), 0u);
}

// A marker is a file anyone with the directory may plant: one naming files
// elsewhere renames nothing, whatever its check says.
TEST(FileSwap, AMarkerNamingFilesOutsideItsDirectoryMovesNothing) {
  TempDir outside;
  TempDir dir;
  put(outside.file("victim.txt"), "keep me");
  put(dir.file("t.dbf"), "table");
  const std::string lines[] = {
      "t.dbf\t" + outside.file("victim.txt") + "\t\n",
      "t.dbf\t../" + std::filesystem::path(outside.path()).filename().string() + "/victim.txt\t\n",
      outside.file("victim.txt") + "\tt.dbf\t\n",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    for (const char* kind : {"swap", "undo"}) {
      put(dir.file("t.dks"), marker(kind, line));
      EXPECT_TRUE(finishSwaps(dir.path()));
      EXPECT_EQ(contentOf(outside.file("victim.txt")), "keep me");
      EXPECT_EQ(contentOf(dir.file("t.dbf")), "table");
      EXPECT_EQ(names(dir).count("t.dks"), 0u);
    }
  }
}

TEST(FileSwap, APowerCutBeforeAnyOperationOfASwapLeavesAllOldOrAllNewFiles) {
  for (int64_t cut = 1;; ++cut) {
    TempDir dir;
    put(dir.file("t.dbf"), "old data");
    put(dir.file("t.dbm"), "old memo");
    put(dir.file("t.mdx"), "old index");
    put(dir.file("t1.dkr"), "new data");
    put(dir.file("t1.dbm"), "new memo");
    put(dir.file("t1.mdx"), "new index");
    const std::vector<FileSwapItem> items = {{dir.file("t1.mdx"), dir.file("t.mdx"), dir.file("t.mdk")},
                                             {dir.file("t1.dbm"), dir.file("t.dbm"), dir.file("t.dkm")},
                                             {dir.file("t1.dkr"), dir.file("t.dbf"), dir.file("t.dbk")}};
    file_faults::armPowerCut(cut, file_faults::kAll);
    std::string error;
    const bool swapped = swapFiles(items, &error);
    const bool wasCut = file_faults::powerIsCut();
    file_faults::applyPowerCut(static_cast<uint64_t>(cut));
    ASSERT_TRUE(finishSwaps(dir.path()));
    const std::string state = contentOf(dir.file("t.dbf")) + ", " + contentOf(dir.file("t.dbm")) + ", " +
                              contentOf(dir.file("t.mdx"));
    if (state != "old data, old memo, old index") {
      EXPECT_EQ(state, "new data, new memo, new index") << "cut " << cut;
    }
    EXPECT_EQ(names(dir).count("t.dks"), 0u) << "cut " << cut;
    if (!wasCut) {
      EXPECT_TRUE(swapped) << error;
      EXPECT_EQ(state, "new data, new memo, new index");
      break;
    }
    ASSERT_LT(cut, 100);
  }
}

// Opening the directory again removes the temporary files of rewrites and
// new tables a crash cut off, known by the names the engine gives them, and
// nothing else: a memo or index file under such a name stays while a data
// file of that name makes it a table's, and so does every other file.
TEST(FileSwap, OpeningAgainRemovesOnlyTheEnginesOwnTemporaries) {
  const struct {
    const char* name;
    bool removed;
  } cases[] = {
      {"itemsrst3166056.dkr", true},    {"itemsrst3166056.dbm", true},  {"itemsrst3166056.mdx", true},
      {"newtnew3292227.dkr", true},     {"newtnew3292227.dbm", true},   {"newtnew3292227.mdx", true},
      {"itemsyyy3166010.dkr", true},    {"itemsyyy3188019.dbm", true},  {"itemszzz3166049.mdr", true},
      {"smallnew3370244.vwt", true},    {"ITEMSRST3166057.DKR", true},  {"itemsrst3241170zzz3241171.mdr", true},
      {"itemsrst3166056.rbd", true},    {"itemsrst3166056.rbm", true},  {"itemsrst3166056.rbx", true},
      // A table whose name looks like a temporary one keeps its files.
      {"kundenrst2024.dbf", false},     {"kundenrst2024.dbm", false},   {"kundenrst2024.mdx", false},
      // Other names: the table's own files and backups, too few digits, no
      // tag, a tag with an extension it never takes, another extension.
      {"items.dbf", false},             {"items.dbm", false},           {"items.dbk", false},
      {"items.dkm", false},             {"items.mdk", false},           {"xyyy.dkr", false},
      {"items.1.dbk", false},           {"items.1.dkm", false},         {"items.12.mdk", false},
      {"kundenrst2024.dbk", false},     {"kundenrst2024.1.dbk", false}, {"itemsnew3292227.rbd", false},
      {"xyyy123.dkr", false},           {"items3166056.dkr", false},    {"itemszzz3166049.dkr", false},
      {"itemsyyy3166010.mdx", false},   {"itemsrst3166056.txt", false}, {"rst31660.dkr", false},
      {"sql.lck", false},
  };
  TempDir dir;
  for (const auto& c : cases) put(dir.file(c.name), "x");
  ASSERT_TRUE(finishSwaps(dir.path()));
  removeLeftoverTemporaries(dir.path());
  const std::set<std::string> left = names(dir);
  for (const auto& c : cases) EXPECT_EQ(left.count(c.name), c.removed ? 0u : 1u) << c.name;
}

// A note names the companions of a data file: when a crash left them
// without it, opening again removes them; with the data file there (the
// drop never came to it, or the new table was put in place) they stay.
TEST(FileSwap, ACompanionNoteRemovesTheFilesOfATableThatIsGoneAndKeepsAWholeOne) {
  const struct {
    const char* name;
    bool dataThere;
  } cases[] = {{"drop cut after the data file", false}, {"drop cut before the data file", true}};
  for (const auto& c : cases) {
    TempDir dir;
    put(dir.file("t.dbf"), "data");
    put(dir.file("t.dbm"), "memo");
    put(dir.file("t.mdx"), "index");
    put(dir.file("u.dbm"), "memo of another table");
    ASSERT_TRUE(noteCompanions(dir.file("t.dbf"), {dir.file("t.dbm"), dir.file("t.mdx")})) << c.name;
    if (!c.dataThere) std::filesystem::remove(dir.file("t.dbf"));
    ASSERT_TRUE(finishSwaps(dir.path())) << c.name;
    const std::set<std::string> expected =
        c.dataThere ? std::set<std::string>{"t.dbf", "t.dbm", "t.mdx", "u.dbm"} : std::set<std::string>{"u.dbm"};
    EXPECT_EQ(names(dir), expected) << c.name;
  }
  // Settled while nothing is left behind, the note goes at once; while a
  // companion is left without its data file it stays for the next open.
  TempDir dir;
  put(dir.file("t.dbm"), "memo");
  noteCompanions(dir.file("t.dbf"), {dir.file("t.dbm")});
  settleCompanionNote(dir.file("t.dbf"), {dir.file("t.dbm")});
  EXPECT_EQ(names(dir), (std::set<std::string>{"t.dbm", "t.dkd"}));
  std::filesystem::remove(dir.file("t.dbm"));
  settleCompanionNote(dir.file("t.dbf"), {dir.file("t.dbm")});
  EXPECT_EQ(names(dir), std::set<std::string>{});
}

#ifndef _WIN32
// A link planted where a marker or a note belongs, to a file outside or to
// nothing, goes like any stale marker: the engine's own is made new in the
// directory, never written through the link.
TEST(FileSwap, AMarkerOrNoteIsNeverWrittenThroughALinkInItsPlace) {
  for (const char* marker : {"t.dks", "t.dkd"}) {
    for (const bool dangling : {false, true}) {
      SCOPED_TRACE(std::string(marker) + (dangling ? " to nothing" : " to a file"));
      TempDir dir, outside;
      put(outside.file("victim"), "victim bytes");
      std::filesystem::create_symlink(outside.file(dangling ? "new" : "victim"), dir.file(marker));
      put(dir.file("t.dbf"), "old data");
      put(dir.file("t.mdx"), "old index");
      put(dir.file("t1.dkr"), "new data");
      put(dir.file("t1.mdx"), "new index");
      if (std::string(marker) == "t.dks") {
        std::string error;
        EXPECT_TRUE(swapFiles({{dir.file("t1.mdx"), dir.file("t.mdx"), ""}, {dir.file("t1.dkr"), dir.file("t.dbf"), ""}},
                              &error))
            << error;
        EXPECT_EQ(contentOf(dir.file("t.dbf")), "new data");
        EXPECT_EQ(names(dir), (std::set<std::string>{"t.dbf", "t.mdx"}));
      } else {
        EXPECT_TRUE(noteCompanions(dir.file("t.dbf"), {dir.file("t.mdx")}));
        EXPECT_FALSE(std::filesystem::is_symlink(dir.file(marker)));
      }
      EXPECT_EQ(contentOf(outside.file("victim")), "victim bytes");
      EXPECT_FALSE(std::filesystem::exists(outside.file("new")));
    }
  }
}
#endif

}  // namespace
}  // namespace lomasql
