// The exported entry points of libtarvokf, loaded as the host loads it:
// tarvo_msg and tarvo_str give the cases of entry_cases.tsv (shared with the
// JNI test) the same code, premium and message bytes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel_runtime/error_record.h"
#include "kernel_runtime/field.h"
#include "kernel_runtime/model_interface.h"

namespace {

struct entry_case {
  std::string name;
  std::vector<double> in = std::vector<double>(kInputSlots, 0.0);
  int32_t code = 0;
  double premium = 0;
  std::string message;
};

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<entry_case> read_cases() {
  std::ifstream file(ENTRY_CASES);
  std::vector<entry_case> cases;
  std::string line;
  bool header = true;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '\t')) cols.push_back(col);
    cols.resize(5);
    entry_case c;
    c.name = cols[0];
    std::stringstream inputs(cols[1]);
    std::string pair;
    while (std::getline(inputs, pair, ',')) {
      const std::size_t eq = pair.find('=');
      c.in[std::stoi(pair.substr(0, eq))] = std::stod(pair.substr(eq + 1));
    }
    c.code = std::stoi(cols[2]);
    c.premium = std::stod(cols[3]);
    c.message = unescape(cols[4]);
    cases.push_back(c);
  }
  return cases;
}

using msg_fn = int32_t (*)(const double*, int32_t, double*, int32_t, char*, int32_t);
using str_fn = int32_t (*)(const field*, int32_t, field*, int32_t, char*, int32_t);

class FleetEntryPoints : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    library_ = dlopen(KERNEL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    msg_ = reinterpret_cast<msg_fn>(dlsym(library_, "tarvo_msg"));
    str_ = reinterpret_cast<str_fn>(dlsym(library_, "tarvo_str"));
  }
  static void TearDownTestSuite() {
    if (library_ != nullptr) dlclose(library_);
  }
  static void expect_message(const char* buffer, const std::string& expected) {
    EXPECT_EQ(std::string(buffer), expected);
    if (!expected.empty()) {
      for (std::size_t i = expected.size(); i < kMessageBytes; ++i) ASSERT_EQ(buffer[i], '\0');
    }
  }
  static inline void* library_ = nullptr;
  static inline msg_fn msg_ = nullptr;
  static inline str_fn str_ = nullptr;
};

TEST_F(FleetEntryPoints, SharedCasesThroughTarvoMsgAndTarvoStr) {
  const std::vector<entry_case> cases = read_cases();
  ASSERT_GE(cases.size(), 8u);
  ASSERT_NE(msg_, nullptr);
  ASSERT_NE(str_, nullptr);
  for (const entry_case& c : cases) {
    SCOPED_TRACE(c.name);
    double out[kOutputSlots] = {-1, -1, -1};
    char message[kMessageBytes] = {};
    EXPECT_EQ(msg_(c.in.data(), kInputSlots, out, kOutputSlots, message, kMessageBytes), c.code);
    EXPECT_EQ(out[0], c.premium);
    expect_message(message, c.message);

    field in[kInputSlots];
    std::memset(in, 0, sizeof in);
    for (int i = 0; i < kInputSlots; ++i) field_set_number(c.in[i], &in[i]);
    field fout[kOutputSlots];
    std::memset(fout, 0, sizeof fout);
    fout[0].number = -1;
    char fmessage[kMessageBytes] = {};
    EXPECT_EQ(str_(in, kInputSlots, fout, kOutputSlots, fmessage, kMessageBytes), c.code);
    EXPECT_EQ(fout[0].number, c.premium);
    expect_message(fmessage, c.message);
  }
}

using slot_values = std::initializer_list<std::pair<int, double>>;
enum : int {
  COVER = 0, CLASS = 2, RISK_CODE = 4, MILEAGE = 6, BBB = 67, FLEET_TYPE = 71, TYPE_CLASS = 87, KW = 88,
  PREMIUM_BASIS = 89, GENERATION = 96, MODEL = 107
};

// tarvo_msg on the base inputs with the changes: 0 for a positive premium,
// else the code; the message into *text.
int32_t priced(msg_fn msg, slot_values base, slot_values changes, std::string* text, double* premium = nullptr) {
  std::vector<double> in(kInputSlots, 0.0);
  for (const auto& [slot, value] : base) in[slot] = value;
  for (const auto& [slot, value] : changes) in[slot] = value;
  double out[kOutputSlots] = {-1, -1, -1};
  char message[kMessageBytes] = {};
  const int32_t code = msg(in.data(), kInputSlots, out, kOutputSlots, message, kMessageBytes);
  *text = message;
  if (premium != nullptr) *premium = out[0];
  return code == 0 && out[0] > 0 ? 0 : code;
}

// The Kravendo tariff through tarvo_msg: its rule outcomes, and a premium
// for every risk code and cover its base-premium table lists at every risk
// class inside the table's bands (the amounts are the placeholder tables').
TEST_F(FleetEntryPoints, KravendoRulesAndItsRatedCodes) {
  ASSERT_NE(msg_, nullptr);
  // A passenger car of module 85, full cover 34, 20000 km, 100 kW, level 2.
  const slot_values car = {{COVER, 34}, {CLASS, 10}, {3, 10}, {RISK_CODE, 112}, {MILEAGE, 20000}, {28, 85}, {47, 47},
                           {48, 20110101}, {FLEET_TYPE, 11}, {TYPE_CLASS, 10}, {KW, 100}, {GENERATION, 9},
                           {MODEL, 12}};
  const auto call = [&](slot_values changes, std::string* text) { return priced(msg_, car, changes, text); };
  const struct {
    const char* name;
    std::initializer_list<std::pair<int, double>> changes;
    const char* message;   // empty: priced
  } rules[] = {
      {"12 kW", {{KW, 12}}, "Bitte \xfc" "berpr\xfc" "fen Sie die  Kilowatt-St\xe4rke des  PKW."},
      {"13 kW", {{KW, 13}}, ""},
      {"200 kW", {{KW, 200}}, ""},
      {"201 kW with cover 34", {{KW, 201}}, "Vollkasko Selbstbeteiligung ab 251  KW muss  2500/500 EUR sein."},
      {"BBB with liability", {{COVER, 14}, {BBB, 1}}, "Brems-, Betriebs- und Bruchsch\xe4" "aden  nur bei  VK."},
      {"cover model 0", {{MODEL, 0}}, "Bitte w\xe4hlen Sie das  Deckungsmdodell der  Stufe 0-4 aus."},
      {"fleet type 3", {{FLEET_TYPE, 3}}, "Vertragsart am Sondervertrag ist  nicht  FLKRV"},
      {"cover 13 is rated as 14", {{COVER, 13}}, ""},
      {"542 is rated as 581", {{RISK_CODE, 542}, {COVER, 14}, {CLASS, 44}}, ""},
      {"712 with liability is rated by table", {{RISK_CODE, 712}, {COVER, 14}, {CLASS, 44}}, ""},
  };
  std::string text;
  for (const auto& r : rules) {
    EXPECT_EQ(call(r.changes, &text), r.message[0] == '\0' ? 0 : 21) << r.name;
    EXPECT_EQ(text, r.message) << r.name;
  }
  // Every risk code and cover of the table (passenger cars by their kW as
  // risk class), at both ends and inside the bands from 44 to 9999999.
  for (double code : {112, 251, 261, 351, 361, 401, 411, 451, 581, 591, 712, 781, 782, 783, 999}) {
    for (double cover : {14, 34, 72}) {
      // 712, 781 and 783 take the premium basis beside liability, and the
      // cover factors of 782 list liability alone.
      if (cover != 14 && code >= 712 && code <= 783) continue;
      for (double risk_class : {13.0, 44.0, 45.0, 150.0, 200.0, 9999999.0}) {
        if (code == 112 && risk_class > 200) continue;
        const double kw = code == 112 ? risk_class : 100;
        const int32_t code_found = call({{RISK_CODE, code}, {COVER, cover}, {CLASS, risk_class}, {KW, kw}}, &text);
        EXPECT_EQ(code_found, 0) << "risk code " << code << ", cover " << cover << ", class " << risk_class << ": "
                                 << text;
      }
    }
  }
}

// The car-dealer tariff through tarvo_msg (generation 9, adjustment year
// 2011: the table of generation 7 on).
TEST_F(FleetEntryPoints, CarDealerRulesAndItsRatedCodes) {
  ASSERT_NE(msg_, nullptr);
  const slot_values car = {{COVER, 14}, {CLASS, 10}, {3, 10}, {RISK_CODE, 112}, {28, 800}, {47, 47}, {48, 20110101},
                           {TYPE_CLASS, 10}, {PREMIUM_BASIS, 250}, {GENERATION, 9}, {MODEL, 4}};
  std::string text;
  const struct {
    const char* name;
    slot_values changes;
    const char* message;   // empty: priced
  } rules[] = {
      {"162", {{RISK_CODE, 162}}, "Bitte \xe4ndern sie die WKZ in 163 -  Kh wird  nach Typklasse und nicht KW gerechnet"},
      {"163 is read as 162", {{RISK_CODE, 163}}, ""},
      {"542 is rated as 581", {{RISK_CODE, 542}}, ""},
      {"401 of generation 12 is rated in generation 4", {{RISK_CODE, 401}, {GENERATION, 12}}, ""},
      {"251 in generation 4", {{RISK_CODE, 251}, {GENERATION, 4}},
       "Sie haben zum alten Tarif die neuen   gewerblichen WKZ gew\xe4hlt"},
      {"202 in generation 9", {{RISK_CODE, 202}}, "Sie haben zum neuen Tarif die alten   gewerblichen WKZ gew\xe4hlt"},
  };
  for (const auto& r : rules) {
    EXPECT_EQ(priced(msg_, car, r.changes, &text), r.message[0] == '\0' ? 0 : 21) << r.name;
    EXPECT_EQ(text, r.message) << r.name;
  }
  // Cover 21 is not rated by table: the premium basis, 1 when there is none.
  double basis = 0, none = 0;
  EXPECT_EQ(priced(msg_, car, {{COVER, 21}}, &text, &basis), 0);
  EXPECT_EQ(priced(msg_, car, {{COVER, 21}, {PREMIUM_BASIS, 0}}, &text, &none), 0);
  EXPECT_NEAR(none * 250, basis, 0.01 * 250);
  // Cover model 5 is cover model 4 with the base premium times 0.9.
  for (double cover : {14, 34, 72}) {
    double four = 0, five = 0;
    EXPECT_EQ(priced(msg_, car, {{COVER, cover}}, &text, &four), 0) << cover;
    EXPECT_EQ(priced(msg_, car, {{COVER, cover}, {MODEL, 5}}, &text, &five), 0) << cover;
    EXPECT_NEAR(five, 0.9 * four, 0.01) << cover;
  }
  // Every risk code of the tariff with each cover of the table, at risk
  // classes across its bands (passenger cars from the first positive class
  // 10 of the table; the classes below it carry no premium).
  for (double code : {112, 163, 251, 351, 372, 581}) {
    for (double cover : {14, 34, 72}) {
      for (double risk_class : {10.0, 13.0, 150.0, 10001.0, 20000.0}) {
        EXPECT_EQ(priced(msg_, car, {{RISK_CODE, code}, {COVER, cover}, {CLASS, risk_class}, {TYPE_CLASS, risk_class}},
                         &text),
                  0)
            << "risk code " << code << ", cover " << cover << ", class " << risk_class << ": " << text;
      }
    }
  }
}

}  // namespace
