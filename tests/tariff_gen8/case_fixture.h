// A complete tarvo8 input case that passes every plausibility rule: a
// liability contract (cover type 15) of product 291 module 79, so tariff
// 2009 and generation 8, risk code 5, premium date 2010-01-01, premium
// basis 250. Tests change the slots they are about.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "kernel_runtime/error_record.h"
#include "tariff_gen8/model.h"

namespace slot {
// Gives names to positions in the input array of calc_model and builds a case around them. The
// constants convert to int, so they serve directly as indices into in. A test constructs
// case_fixture, overrides slots through with, calls run and then reads out, code and message.
// Slots that neither the base case nor the test sets stay 0.
enum : int {
  DA = 0, REGIONALKLASSE_MOD = 1, WAGNISSTAeRKE_NORK = 2, TARIFGRUPPE_NORK = 3, WKZ_NORK = 4,
  FAHRLEISTUNG_NORK = 6, KFZ_ALTER = 8, BASISBEITRAG_VJ = 9, SF_KLASSE = 10, FAHRERKREIS = 11,
  MITGLIEDSART = 13, ZWEITWAGEN = 14, NUTZUNGSART = 15, SFKLASSE_VJ = 16, DKO_EINGABE_VJ = 23,
  VN_HALTER = 26, PRODUKT = 27, PRODUKTBAUSTEIN = 28, SELBSTBETEILIGUNG = 31,
  PRODUKTBAUSTEIN_SCHUTZBRIEF = 34, ANZ_SCHAEDEN_VJ = 35, GESCHLECHT_PARTNER = 40,
  GEBURTSDATUM_PARTNER = 41, ZAHLWEISE_NORK = 47, PRAeMIENSTICHTAG = 48, GEBURTSTAG_VN = 55,
  ERSTZULASSUNG_VN = 57, ZUSCHLAG_GAP = 66, ZUSCHLAG_BBB = 67, KIPPER = 68, ERD_OBERLEITUNGSSCHAeDEN = 69,
  ERD_OBERLEITUNG_BEARBEITUNGSSCHAeDEN = 70, PRAeMIENGRUNDLAGE = 89, TARIFGENERATION_NORK = 96,
  BETRIEBSART = 99, ZN_NACHLASS_EINGABE = 100, AENDERUNGSGRUND = 106, TARIFGARANTIE_BIS = 108,
  AUFBAUART_NORK = 114, GEFAHRGUT_NORK = 115, KLAUSEL_RABATTSCHUTZ = 117,
};
}  // namespace slot

struct case_fixture {
  std::vector<double> in = std::vector<double>(kInputSlots, 0.0);
  // Distinct negative start values let a test see which outputs calc_model left unwritten.
  double out[3] = {-1, -2, -3};
  // Eight bytes longer than kMessageBytes, so a write past the limit shows up as a changed fill
  // byte.
  char message[kMessageBytes + 8];
  int32_t code = -1;

  case_fixture() {
    std::memset(message, 0x5A, sizeof message);
    const std::pair<int, double> base[] = {
        {slot::DA, 15}, {slot::REGIONALKLASSE_MOD, 5}, {slot::WAGNISSTAeRKE_NORK, 50},
        {slot::TARIFGRUPPE_NORK, 10}, {slot::WKZ_NORK, 5}, {slot::FAHRLEISTUNG_NORK, 12000},
        {slot::KFZ_ALTER, 2}, {slot::SF_KLASSE, 5}, {slot::MITGLIEDSART, 61}, {slot::NUTZUNGSART, 1},
        {slot::ZAHLWEISE_NORK, 1}, {slot::PRAeMIENSTICHTAG, 20100101}, {slot::PRODUKT, 291},
        {slot::PRODUKTBAUSTEIN, 79}, {slot::GEBURTSTAG_VN, 19700101}, {slot::ERSTZULASSUNG_VN, 20050101},
        {slot::PRAeMIENGRUNDLAGE, 250}, {slot::TARIFGENERATION_NORK, 8}};
    for (const auto& [s, v] : base) in[s] = v;
  }
  // Changes accumulate over calls and the last value for a slot wins. The index is not checked and
  // must be below kInputSlots.
  case_fixture& with(std::initializer_list<std::pair<int, double>> changes) {
    for (const auto& [s, v] : changes) in[s] = v;
    return *this;
  }
  // Does not reset out, code or message, so a second run starts with what the first one left
  // there.
  int run() { return calc_model(in.data(), out, &code, message); }
};
