// The fleet typed-input reader on real "kin2.txt" files: item patterns,
// capacities, texts copied into the buffers the fields designate, and the
// refusals that keep every write inside its buffer.
#include "tariff_fleet/fleet_field_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kernel_runtime/field.h"

namespace {

namespace fs = std::filesystem;

class FleetFieldReader : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("fleet_reader_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    previous_ = fs::current_path();
    fs::current_path(dir_);
    // Every field designates a buffer of its own, as the harness gives them;
    // bytes the reader must not write hold 'X'.
    std::memset(fields_, 0, sizeof fields_);
    std::memset(buffers_, 'X', sizeof buffers_);
    for (int i = 0; i < 4; ++i) fields_[i].text = buffers_[i];
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  static void write(const std::string& text) {
    std::ofstream("kin2.txt", std::ios::binary) << text;
  }
  static std::string kout() {
    std::ifstream in("kout.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_, previous_;
  field fields_[4];
  char buffers_[4][kFieldTextCapacityLimit + 1];
};

TEST_F(FleetFieldReader, NumbersAndTexts) {
  write(
      "<field type=\"0\">3.5</field><field type=\"2\" size=\"3\"> abc </field>"
      "<field type=\"1\">7</field>");
  ASSERT_EQ(fleet_read_field_inputs(3, fields_), 0);
  EXPECT_EQ(fields_[0].type, FIELD_NUMBER);
  EXPECT_EQ(fields_[0].number, 3.5);
  EXPECT_EQ(fields_[0].capacity, 0);
  EXPECT_EQ(fields_[1].type, FIELD_TEXT);
  EXPECT_EQ(fields_[1].capacity, 13);
  EXPECT_EQ(fields_[1].text, buffers_[1]) << "the text goes into the field's own buffer";
  EXPECT_STREQ(fields_[1].text, "abc");
  for (int i = 3; i < 13; ++i) EXPECT_EQ(buffers_[1][i], '\0');
  EXPECT_EQ(buffers_[1][13], 'X') << "exactly the capacity is written";
  EXPECT_EQ(fields_[2].type, FIELD_INTEGER);
  EXPECT_EQ(fields_[2].number, 7.0);
}

TEST_F(FleetFieldReader, EveryOtherTypeIsANumberItem) {
  write("<field type=\"3\">2.5</field><field type=\"7\">-4</field><field type=\"-1\">1</field>");
  ASSERT_EQ(fleet_read_field_inputs(3, fields_), 0);
  const struct {
    uint8_t type;
    double number;
  } expected[] = {{3, 2.5}, {7, -4}, {255, 1}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fields_[i].type, expected[i].type) << i;
    EXPECT_EQ(fields_[i].capacity, 0) << i;
    EXPECT_EQ(fields_[i].number, expected[i].number) << i;
  }
  // A type whose low byte is the text type would make the number a pointer.
  write("<field type=\"258\">1.5</field>");
  EXPECT_EXIT(fleet_read_field_inputs(1, fields_), ::testing::ExitedWithCode(11), "");
}

TEST_F(FleetFieldReader, CapacityIsCappedAt999) {
  write("<field type=\"2\" size=\"249\">a </field><field type=\"2\" size=\"250\">b </field>");
  ASSERT_EQ(fleet_read_field_inputs(2, fields_), 0);
  EXPECT_EQ(fields_[0].capacity, 997);
  EXPECT_EQ(fields_[1].capacity, 999);
  EXPECT_STREQ(fields_[1].text, "b");
  // four times the largest size overflows no integer: the capacity stays 999
  write("<field type=\"2\" size=\"2147483647\"> c </field>");
  ASSERT_EQ(fleet_read_field_inputs(1, fields_ + 2), 0);
  EXPECT_EQ(fields_[2].capacity, 999);
}

TEST_F(FleetFieldReader, NothingToReadStillOpensTheFile) {
  write("");
  EXPECT_EQ(fleet_read_field_inputs(0, fields_), 0);
  EXPECT_EQ(fleet_read_field_inputs(-1, fields_), 0);
  fs::remove("kin2.txt");
  EXPECT_EXIT(fleet_read_field_inputs(0, fields_), ::testing::ExitedWithCode(10), "");
  EXPECT_EQ(kout(),
            "10\nEingabedatei 'kin2.txt' kann nicht ge\xf6"
            "ffnet werden.\n");
}

TEST_F(FleetFieldReader, TooFewItems) {
  const char* files[] = {
      "<field type=\"0\">1</field>",                               // one of two
      "<field type=\"0\">1</field>\n<field type=\"0\">2</field>",  // a line break between items
      "<field type=\"0\">1 </field><field type=\"0\">2</field>",   // blank after the number
  };
  for (const char* text : files) {
    write(text);
    EXPECT_EXIT(fleet_read_field_inputs(2, fields_), ::testing::ExitedWithCode(11), "") << text;
    EXPECT_EQ(kout(), "11\nNicht gen\xfcgend Eingabeargumente.\n");
  }
}

TEST_F(FleetFieldReader, RefusesWhatWouldNotFit) {
  // Declared size 3 gives capacity 13: a 13-character word and its NUL would
  // need 14 bytes; sizes that are missing or negative give no buffer at all.
  const char* files[] = {
      "<field type=\"2\" size=\"3\"> abcdefghijklm </field>",
      "<field type=\"2\"> abc </field>",
      "<field type=\"2\" size=\"-4\"> abc </field>",
      "<field type=\"2\" size=\"0\"> abc </field>",
  };
  for (const char* text : files) {
    write(text);
    EXPECT_EXIT(fleet_read_field_inputs(1, fields_), ::testing::ExitedWithCode(11), "") << text;
  }
  // a word of capacity - 1 characters fits
  write("<field type=\"2\" size=\"3\"> abcdefghijkl </field>");
  ASSERT_EQ(fleet_read_field_inputs(1, fields_), 0);
  EXPECT_STREQ(fields_[0].text, "abcdefghijkl");
  EXPECT_EQ(fields_[0].capacity, 13);
  // a field that designates no buffer cannot take a text
  fields_[1].text = nullptr;
  write("<field type=\"2\" size=\"3\"> abc </field>");
  EXPECT_EXIT(fleet_read_field_inputs(1, fields_ + 1), ::testing::ExitedWithCode(11), "");
}

}  // namespace
