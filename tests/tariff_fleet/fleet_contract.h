// Test inputs for the fleet model: a contract that prices through the
// premium basis (a risk code the tables do not rate) and helpers to run it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "kernel_runtime/error_record.h"
#include "kernel_runtime/model_interface.h"
#include "tariff_fleet/model.h"

struct fleet_result {
  int returned = -1;
  int32_t code = -1;
  std::string message;
  double premium = 0.0;
};

class fleet_contract {
 public:
  // Full own-damage cover 34 for risk code 999 (not rated by the tables),
  // priced from the premium basis 250 in generation 9, year 2011.
  fleet_contract() {
    in_.fill(0.0);
    set(0, 34);         // DECKUNG_NORK
    set(2, 10);         // WAGNISSTAeRKE
    set(3, 10);         // TARIFGRUPPE_NUM
    set(4, 999);        // WKZ
    set(28, 800);       // PRODUKTBAUSTEIN (a fleet module without a group of its own)
    set(47, 47);        // ZAHLWEISE_NORK
    set(48, 20110101);  // PRAeMIENSTICHTAG
    set(87, 10);        // VK_TYPKLASSE
    set(89, 250);       // PRAeMIENGRUNDLAGE
    set(96, 9);         // TARIFGENERATION
    set(107, 22);       // SOV_DECKUNGSMODELL
  }
  fleet_contract& set(int slot, double value) {
    in_[slot] = value;
    return *this;
  }
  fleet_contract& set(std::initializer_list<std::pair<int, double>> values) {
    for (const auto& [slot, value] : values) in_[slot] = value;
    return *this;
  }
  const double* data() const { return in_.data(); }

  fleet_result run() const {
    fleet_result r;
    double out[kOutputSlots] = {-1, -1, -1};
    char message[kMessageBytes];
    std::memset(message, 0, sizeof message);
    r.returned = calc_model(in_.data(), out, &r.code, message);
    r.message = message;
    r.premium = out[0];
    return r;
  }

 private:
  std::array<double, kInputSlots> in_{};
};

// Input slots by name, for readable test tables.
namespace slot {
inline constexpr int DECKUNG_NORK = 0, WAGNISSTAeRKE = 2, TARIFGRUPPE_NUM = 3, WKZ = 4,
                     LAUFLEISTUNG = 6, FAHRERKREIS = 11, MITGLIEDSART = 13, BETRIEBSGROessE = 18,
                     INKASSOART = 22, PRODUKTBAUSTEIN = 28, SELBSTBETEILIGUNG = 31,
                     BANKLEITZAHL = 32, ZAHLWEISE_NORK = 47, PRAeMIENSTICHTAG = 48, NEUWERT = 58,
                     MEHRWERT = 59, IU_TOD_VSUMME = 64, IU_INV_VSUMME = 65, GAP = 66, BBB = 67,
                     KIPPER = 68, SOV_VERTRAGSART = 71, SOV_GAP_ZUSCHLAG = 72,
                     SOV_BBB_ZUSCHLAG = 73, SOV_KIPPER_ZUSCHLAG = 74,
                     SOV_SONDERAUFBAUTEN_ZUSCHLAG = 77, SOV_EIGENSCHADEN_ZUSCHLAG = 78,
                     SOV_GEWINNBETEILIGUNG = 81, SOV_GELTUNGSBEREICH_ZUSCHLAG = 82,
                     SOV_EA_AKTIONSMERKMAL = 83, SOV_RISKMANAGMENT = 85, VK_TYPKLASSE = 87, KW = 88,
                     PRAeMIENGRUNDLAGE = 89, ZUAB = 92, TARIFGENERATION = 96, BETRIEBSART = 99,
                     SOV_DECKUNGSMODELL_ZUSCHLAG = 101, SOV_ANZAHL_FAHRZEUGE = 102,
                     SOV_LOHNAUFTRAGSFAHRTEN = 105, AeNDERUNGSGRUND = 106, SOV_DECKUNGSMODELL = 107;
}  // namespace slot
