// The file harness, run as a program in a scratch directory: file formats
// of kin/kout and kin2/kout2 and the exit statuses 10, 11 and 12.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Drives the harness from outside. Each test puts input files into its own scratch directory, lets
// a shell run the program there, then compares the exit status and the exact bytes of the output
// file. The helpers share the directory path, which exists only after setup, so inputs must be
// written before the run and outputs read after it. The expected outputs follow from a test model
// that copies inputs back or fails with the code found in slot 0.
class HarnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X in place, so this must be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/harness_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The temporary stream is closed at the end of the statement, so the content is on disk before a
  // later run starts. An existing file is replaced, and binary mode keeps each byte as given.
  void write(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }
  // A file that does not exist reads as an empty string, so the comparison in the test fails
  // instead of an exception being thrown.
  std::string read(const std::string& name) {
    std::ifstream file(dir_ / name, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
  }
  // Runs `program` in the scratch directory and returns its exit status.
  int run(const std::string& program, const std::string& argument = "") {
    // The harness opens its files by relative name, hence the cd. As it comes first, a relative
    // program path would be looked up inside the scratch directory. The argument stays unquoted so
    // that an empty one adds no entry to argv.
    const std::string command = "cd '" + dir_.string() + "' && '" + program + "' " + argument;
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code, and WEXITSTATUS has a meaning only
    // after a normal exit.
    EXPECT_TRUE(WIFEXITED(status));
    return WEXITSTATUS(status);
  }
  // Writes `count` lines, the first ones from `first` and the rest zero. std::to_string gives six
  // decimals, so 0.125 becomes "0.125000" and finer digits would be lost.
  static std::string numbers(int count, std::vector<double> first = {}) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      text += std::to_string(i < static_cast<int>(first.size()) ? first[i] : 0.0) + "\n";
    }
    return text;
  }
  static std::string number_fields(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "<field type=\"0\">0</field>";
    return text;
  }

  fs::path dir_;
  const std::string program_ = TEST_HARNESS;
};

// Expected bytes are Latin-1. A hex escape takes in every hex digit after it, so literals where an
// f follows are split in two; here the g ends it.
const std::string kTooFew = "11\nNicht gen\xfcgend Eingabeargumente.\n";

TEST_F(HarnessTest, SuccessWritesCodeEmptyMessageAndSevenDecimals) {
  write("kin.txt", numbers(121, {0, 1234.5, -2, 0.125}));
  EXPECT_EQ(run(program_), 0);
  EXPECT_EQ(read("kout.txt"), "0\n\n1234.5000000\n-2.0000000\n0.1250000\n");
}

TEST_F(HarnessTest, NumbersMaySitOnOneLine) {
  std::string line;
  // Slot 1 gets the 7 and becomes the first output. Blanks and tabs are mixed and no newline
  // occurs at all.
  for (int i = 0; i < 121; ++i) line += i == 1 ? "7 " : "0\t";
  write("kin.txt", line);
  EXPECT_EQ(run(program_), 0);
  EXPECT_EQ(read("kout.txt"), "0\n\n7.0000000\n0.0000000\n0.0000000\n");
}

// A failure reported by the model is a completed run for the harness, so the exit status stays 0
// and the code appears only in the file. The fives must not show up as outputs.
TEST_F(HarnessTest, AFailingModelWritesOnlyCodeAndMessage) {
  write("kin.txt", numbers(121, {21, 5, 5, 5}));
  EXPECT_EQ(run(program_), 0);
  EXPECT_EQ(read("kout.txt"), "21\nPr\xfc" "ffehler 21\n");
}

TEST_F(HarnessTest, InputFailuresEndWithTheirStatus) {
  struct failure_case {
    const char* name;
    const char* file;
    std::string content;   // not written when file is nullptr
    const char* argument;
    int status;
    std::string report;
  };
  const std::string text_field = "<field type=\"2\" size=\"3\">abc </field>";
  // The faulty text fields are followed by 120 number fields, making 121 in total, so the count is
  // right and only the text field can cause status 11. With size 1 the capacity is 4 * 1 + 1 = 5,
  // too little for the eight letters.
  const failure_case cases[] = {
      {"kin.txt missing", nullptr, "", "", 10,
       "10\nEingabedatei 'kin.txt' kann nicht ge\xf6" "ffnet werden.\n"},
      {"120 numbers", "kin.txt", numbers(120), "", 11, kTooFew},
      {"a word among the numbers", "kin.txt", "1 2 x", "", 11, kTooFew},
      {"kin2.txt missing", nullptr, "", "fields", 10,
       "10\nEingabedatei 'kin2.txt' kann nicht ge\xf6" "ffnet werden.\n"},
      {"120 fields", "kin2.txt", number_fields(120), "fields", 11, kTooFew},
      {"text field without size", "kin2.txt",
       "<field type=\"2\">abc </field>" + number_fields(120), "fields", 11, kTooFew},
      {"text field of size 0", "kin2.txt",
       "<field type=\"2\" size=\"0\">abc </field>" + number_fields(120), "fields", 11, kTooFew},
      {"word longer than its size allows", "kin2.txt",
       "<field type=\"2\" size=\"1\">abcdefgh </field>" + number_fields(120), "fields", 11,
       kTooFew},
      {"word without the blank before the tag", "kin2.txt",
       "<field type=\"2\" size=\"3\">abc</field>" + number_fields(120), "fields", 11, kTooFew},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Inputs of the previous case must go, or a "missing" case would find them. Removing a file
    // that is not there is no error.
    fs::remove(dir_ / "kin.txt");
    fs::remove(dir_ / "kin2.txt");
    if (c.file != nullptr) write(c.file, c.content);
    EXPECT_EQ(run(program_, c.argument), c.status);
    EXPECT_EQ(read("kout.txt"), c.report) << "failure reports always go to kout.txt";
  }
}

TEST_F(HarnessTest, AnUnwritableOutputFileEndsWithStatusTwelve) {
  write("kin.txt", numbers(121));
  // A directory of that name makes opening the file for writing fail, whatever rights the user
  // has.
  fs::create_directory(dir_ / "kout.txt");
  EXPECT_EQ(run(program_), 12);
  fs::remove(dir_ / "kin.txt");
  // The missing input alone would give 10; the failed report takes precedence.
  EXPECT_EQ(run(program_), 12) << "a failure report that cannot be written";
}

TEST_F(HarnessTest, FieldFilesRoundTrip) {
  // Field 1 a number, field 2 a text of size 3, field 3 an integer; white
  // space between fields is accepted.
  write("kin2.txt", "<field type=\"0\">0</field><field type=\"0\">3.5</field>"
                    "<field type=\"2\" size=\"3\">abc </field>\n"
                    "<field type=\"1\">7</field>" + number_fields(117));
  EXPECT_EQ(run(program_, "fields"), 0);
  // The last output is the capacity of the text field, 4 * 3 + 1 = 13. The blank before the
  // closing tag is not part of the text.
  EXPECT_EQ(read("kout2.txt"), "0\n\n3.5000000\nabc\n13.0000000\n");
}

// Size 300 would give 4 * 300 + 1 = 1201, which is cut to 999. All blanks after the word are
// dropped.
TEST_F(HarnessTest, FieldCapacityIsCappedAt999) {
  write("kin2.txt", "<field type=\"0\">0</field><field type=\"0\">1</field>"
                    "<field type=\"2\" size=\"300\">word   </field>" + number_fields(118));
  EXPECT_EQ(run(program_, "fields"), 0);
  EXPECT_EQ(read("kout2.txt"), "0\n\n1.0000000\nword\n999.0000000\n");
}

TEST_F(HarnessTest, TextCapacityIsFourTimesTheSizePlusOneUpTo999) {
  struct capacity_case {
    const char* size;
    const char* capacity;
  };
  // 249 is the last size below the cap, with 997; 250 would give 1001. Four times the largest size
  // does not fit in 32 bits, so that row fails if the product wraps before the cap applies.
  for (const capacity_case& c : {capacity_case{"1", "5"}, capacity_case{"248", "993"},
                                 capacity_case{"249", "997"}, capacity_case{"250", "999"},
                                 capacity_case{"2147483647", "999"}}) {
    SCOPED_TRACE(c.size);
    write("kin2.txt", "<field type=\"0\">0</field><field type=\"0\">1</field><field type=\"2\" size=\"" +
                          std::string(c.size) + "\">w </field>" + number_fields(118));
    EXPECT_EQ(run(program_, "fields"), 0);
    EXPECT_EQ(read("kout2.txt"), "0\n\n1.0000000\nw\n" + std::string(c.capacity) + ".0000000\n");
  }
}

TEST_F(HarnessTest, EveryOtherFieldTypeIsANumber) {
  // The test model writes field 1 back: a number whatever its type byte.
  for (const char* type : {"3", "-1"}) {
    SCOPED_TRACE(type);
    write("kin2.txt", "<field type=\"0\">0</field><field type=\"" + std::string(type) + "\">1.5</field>" +
                          number_fields(119));
    EXPECT_EQ(run(program_, "fields"), 0);
    EXPECT_EQ(read("kout2.txt"), "0\n\n1.5000000\n0.0000000\n0.0000000\n");
  }
  // A type whose low byte is 2 once made a number's bits a text pointer.
  std::vector<std::string> programs = {program_, KERNEL_HARNESSES};
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    // 258 is 256 + 2, so its low byte is 2. The harness has to refuse the field with status 11.
    write("kin2.txt", "<field type=\"258\">1.5</field>" + number_fields(120));
    EXPECT_EQ(run(program, "fields"), 11);
    EXPECT_EQ(read("kout.txt"), kTooFew);
  }
}

// Unlike a directory in the file's place, /dev/full can be opened and fails only when data is
// written out, which for short buffered output may be as late as the flush or close.
TEST_F(HarnessTest, AnOutputFileNotWrittenCompletelyEndsWithStatusTwelve) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to stand for a full disk";
  struct full_case {
    const char* name;
    const char* input;   // not written when nullptr
    std::string content;
    const char* argument;
    const char* output;
  };
  const full_case cases[] = {
      {"a result", "kin.txt", numbers(121), "", "kout.txt"},
      {"a model's failure", "kin.txt", numbers(121, {21}), "", "kout.txt"},
      {"the report of a missing input", nullptr, "", "", "kout.txt"},
      {"a typed result", "kin2.txt", number_fields(121), "fields", "kout2.txt"},
  };
  std::vector<std::string> programs = {program_, KERNEL_HARNESSES};
  for (const std::string& program : programs) {
    for (const full_case& c : cases) {
      SCOPED_TRACE(program + ": " + c.name);
      // create_symlink throws if the name exists, so the link of the previous case has to go
      // first. Removing it leaves its target alone.
      for (const char* name : {"kin.txt", "kin2.txt", "kout.txt", "kout2.txt"}) fs::remove(dir_ / name);
      if (c.input != nullptr) write(c.input, c.content);
      fs::create_symlink("/dev/full", dir_ / c.output);
      EXPECT_EQ(run(program, c.argument), 12);
    }
  }
}

TEST_F(HarnessTest, KernelHarnessesReportShortInputBeforeTheModelRuns) {
  for (const std::string program : {KERNEL_HARNESSES}) {
    SCOPED_TRACE(program);
    // One number short of the 121 that are needed.
    write("kin.txt", numbers(120));
    EXPECT_EQ(run(program), 11);
    EXPECT_EQ(read("kout.txt"), kTooFew);
    fs::remove(dir_ / "kin.txt");
    EXPECT_EQ(run(program), 10);
  }
}

}  // namespace
