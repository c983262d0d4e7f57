// The statement protocol of the model: operand checks, reports, the key list.
#include "tariff_current/model/model_state.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tarvo_model {

namespace {
const char* const kVarNames[kVarCount] = {
#define TARVO_MODEL_NAME(name, slot) #name,
    TARVO_MODEL_VARIABLES(TARVO_MODEL_NAME)
#undef TARVO_MODEL_NAME
};

// The name as the operand lists sort it: Ae, Oe, Ue become the umlaut bytes.
std::string sort_key(const char* name) {
  std::string key;
  for (const char* p = name; *p; ++p) {
    if (p[1] == 'e' && (p[0] == 'A' || p[0] == 'O' || p[0] == 'U')) {
      key += p[0] == 'A' ? '\xc4' : p[0] == 'O' ? '\xd6' : '\xdc';
      ++p;
    } else {
      key += *p;
    }
  }
  return key;
}

bool sorts_before(var a, var b) {
  const std::string ka = sort_key(kVarNames[a]);
  const std::string kb = sort_key(kVarNames[b]);
  return std::lexicographical_compare(ka.begin(), ka.end(), kb.begin(), kb.end(),
                                      [](char x, char y) {
                                        return static_cast<unsigned char>(x) <
                                               static_cast<unsigned char>(y);
                                      });
}
}  // namespace

const char* var_name(var v) { return v < kVarCount ? kVarNames[v] : ""; }

const var kTableKeyVars[kTableKeyVarCount] = {
    ALTER_AELTESTER, ALTER_JUeNGSTER_FAHRER, ALTER_JUeNGSTER_M, ALTER_JUeNGSTE_W,
    ALTER_VN, ANTRIEBSART, ANZ_SCHAEDEN_VJ, ANZ_VERTRAeGE_KBN, AUFBAUART_GDV,
    AUFBAUART_NORK, BAP, BAP_NUTZERKREIS, BASISANPASSUNGSBEITRAG_VJ, BASISBEITRAG_VJ,
    BETRIEBSART, DECKUNG_KASKO, FAHRLEISTUNG, FAHRLEISTUNG_NORK, FAKTOR_KUNDENWERTSTUFE,
    FINANZIERUNG, GARAGE, GEFAHRGUT_NORK, HUBRAUM, INKASSOART, KALENDERJAHR,
    KASKO_BUENDEL, KFZ_ALTER, KLAUSEL_AUSLANDSCHADENSCHUTZ, KLAUSEL_RABATTSCHUTZ,
    KWS_EINGABE, MERKMAL_KALKULATION, MITGLIEDSART, NEUWERT, PLZ_HALTER, PRODUKTBAUSTEIN,
    PRODUKT, REGIONALKLASSE, SELBSTBETEILIGUNG, SFKLASSE_VJ, SF_KLASSEN_KEY, SF_KLASSE,
    SPARTE, SSB_SLG, TARIFGENERATION, TARIFGENERATION_NORK, TARIFGRUPPE_NORK, TARIF,
    TYPKLASSE, VERMIET_WKZ, VN_HALTER, WAGNISSTAeRKE, WAGNISSTAeRKE_NORK, WERKSTATT_TARIF,
    WKZ, WKZ_GDV_AG, WKZ_GRUPPE, WKZ_NORK, WOHNEIGENTUMSART, ZAHLWEISE, ZAHLWEISE_NORK,
    ZWEITWAGEN,
};

model_state::model_state() {
  for (int v = 0; v < kVarCount; ++v) {
    value_[v] = 0.0;
    computed_[v] = 0;
  }
  for (int k = 0; k < kTableKeyVarCount; ++k) key_vars_[k] = &value_[kTableKeyVars[k]];
}

void model_state::clear_error() {
  error_.code = 0;
  std::memset(error_.message, 0, sizeof error_.message);
}

void operand_list_text(const var* reads, std::size_t count, char* out, std::size_t out_size) {
  var sorted[kVarCount];
  std::size_t n = 0;
  for (std::size_t i = 0; i < count && n < kVarCount; ++i) sorted[n++] = reads[i];
  std::sort(sorted, sorted + n, sorts_before);
  n = static_cast<std::size_t>(std::unique(sorted, sorted + n) - sorted);
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) text += ", ";
    text += kVarNames[sorted[i]];
  }
  if (out_size == 0) return;
  const std::size_t len = std::min(text.size(), out_size - 1);
  std::memcpy(out, text.data(), len);
  out[len] = '\0';
}

bool model_state::need(const var* reads, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (computed_[reads[i]]) continue;
    char list[kMessageBytes];
    operand_list_text(reads, count, list, sizeof list);
    error_set(&error_, RC_OPERAND_NOT_COMPUTED, msg::kOperandNotComputed, list);
    ended_ = true;
    return false;
  }
  return true;
}

bool model_state::report(int32_t code, const char* text) {
  error_set_text(&error_, code, text);
  ended_ = true;
  return false;
}

void model_state::report_out_of_memory() {
  error_set(&error_, RC_OUT_OF_MEMORY, msg::kOutOfMemory, "8246", "Lokale Tabellenzugriffe (NEQ)");
  ended_ = true;
}

void model_state::report_output_not_computed(int slot, var v) {
  error_set(&error_, RC_OUTPUT_NOT_COMPUTED, msg::kOutputNotComputed, slot, var_name(v));
  ended_ = true;
}

}  // namespace tarvo_model
