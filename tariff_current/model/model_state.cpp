// The statement protocol of the model: operand checks, reports, the key list.
#include "tariff_current/model/model_state.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "kernel_runtime/model_output.h"

namespace tarvo_model {

namespace {
// Indexed by var. The names are the stringised identifiers of the variable list, so renaming a
// variable also changes the operand texts and their sort order.
const char* const kVarNames[kVarCount] = {
#define TARVO_MODEL_NAME(name, slot) #name,
    TARVO_MODEL_VARIABLES(TARVO_MODEL_NAME)
#undef TARVO_MODEL_NAME
};

// The next byte of a name as the operand lists sort it: the spellings Ae,
// Oe and Ue count as the umlaut bytes. Advances `p` past what it read;
// 0 at the end of the name.
unsigned next_sort_byte(const char*& p) {
  if (*p == '\0') return 0;
  // Looking at p[1] relies on the end check above: at the last character it reads the terminator.
  // Only a capital followed by a small e is folded, so BUeNDEL yields B, 0xdc, N and so on, while
  // the AE in SCHAEDEN stays two bytes.
  if (p[1] == 'e' && (p[0] == 'A' || p[0] == 'O' || p[0] == 'U')) {
    const unsigned umlaut = p[0] == 'A' ? 0xc4u : p[0] == 'O' ? 0xd6u : 0xdcu;
    p += 2;
    return umlaut;
  }
  // The cast keeps bytes from 0x80 up positive where char is signed, so they compare above ASCII
  // like the umlaut values do.
  return static_cast<unsigned char>(*p++);
}

// Strict ordering as std::sort requires: equal names give false. A name that is a prefix of
// another sorts first, since its end yields 0: PRODUKT comes before PRODUKTBAUSTEIN.
bool sorts_before(var a, var b) {
  const char* pa = kVarNames[a];
  const char* pb = kVarNames[b];
  for (;;) {
    const unsigned x = next_sort_byte(pa);
    const unsigned y = next_sort_byte(pb);
    if (x != y) return x < y;
    if (x == 0) return false;
  }
}
}  // namespace

// A value outside the list yields an empty string, so callers can pass the result on as text.
const char* var_name(var v) { return v < kVarCount ? kVarNames[v] : ""; }

namespace {
// Each key variable paired with the position the lookups read it at; the
// pairing is by name, so the order cannot drift from the lookups'.
struct key_position {
  table_key_var position;
  var variable;
};
#define TARVO_KEY(name) {KV_##name, name}
constexpr key_position kKeyPositions[] = {
    TARVO_KEY(ALTER_AELTESTER), TARVO_KEY(ALTER_JUeNGSTER_FAHRER), TARVO_KEY(ALTER_JUeNGSTER_M),
    TARVO_KEY(ALTER_JUeNGSTE_W), TARVO_KEY(ALTER_VN), TARVO_KEY(ANTRIEBSART),
    TARVO_KEY(ANZ_SCHAEDEN_VJ), TARVO_KEY(ANZ_VERTRAeGE_KBN), TARVO_KEY(AUFBAUART_GDV),
    TARVO_KEY(AUFBAUART_NORK), TARVO_KEY(BAP), TARVO_KEY(BAP_NUTZERKREIS),
    TARVO_KEY(BASISANPASSUNGSBEITRAG_VJ), TARVO_KEY(BASISBEITRAG_VJ), TARVO_KEY(BETRIEBSART),
    TARVO_KEY(DECKUNG_KASKO), TARVO_KEY(FAHRLEISTUNG), TARVO_KEY(FAHRLEISTUNG_NORK),
    TARVO_KEY(FAKTOR_KUNDENWERTSTUFE), TARVO_KEY(FINANZIERUNG), TARVO_KEY(GARAGE),
    TARVO_KEY(GEFAHRGUT_NORK), TARVO_KEY(HUBRAUM), TARVO_KEY(INKASSOART),
    TARVO_KEY(KALENDERJAHR), TARVO_KEY(KASKO_BUENDEL), TARVO_KEY(KFZ_ALTER),
    TARVO_KEY(KLAUSEL_AUSLANDSCHADENSCHUTZ), TARVO_KEY(KLAUSEL_RABATTSCHUTZ), TARVO_KEY(KWS_EINGABE),
    TARVO_KEY(MERKMAL_KALKULATION), TARVO_KEY(MITGLIEDSART), TARVO_KEY(NEUWERT),
    TARVO_KEY(PLZ_HALTER), TARVO_KEY(PRODUKTBAUSTEIN), TARVO_KEY(PRODUKT),
    TARVO_KEY(REGIONALKLASSE), TARVO_KEY(SELBSTBETEILIGUNG), TARVO_KEY(SFKLASSE_VJ),
    TARVO_KEY(SF_KLASSEN_KEY), TARVO_KEY(SF_KLASSE), TARVO_KEY(SPARTE),
    TARVO_KEY(SSB_SLG), TARVO_KEY(TARIFGENERATION), TARVO_KEY(TARIFGENERATION_NORK),
    TARVO_KEY(TARIFGRUPPE_NORK), TARVO_KEY(TARIF), TARVO_KEY(TYPKLASSE),
    TARVO_KEY(VERMIET_WKZ), TARVO_KEY(VN_HALTER), TARVO_KEY(WAGNISSTAeRKE),
    TARVO_KEY(WAGNISSTAeRKE_NORK), TARVO_KEY(WERKSTATT_TARIF), TARVO_KEY(WKZ),
    TARVO_KEY(WKZ_GDV_AG), TARVO_KEY(WKZ_GRUPPE), TARVO_KEY(WKZ_NORK),
    TARVO_KEY(WOHNEIGENTUMSART), TARVO_KEY(ZAHLWEISE), TARVO_KEY(ZAHLWEISE_NORK),
    TARVO_KEY(ZWEITWAGEN),
};
#undef TARVO_KEY
static_assert(std::size(kKeyPositions) == kTableKeyVarCount);

// Together with the size check this proves the table is a permutation of the positions. A position
// beyond the array makes the constant evaluation itself fail to compile.
constexpr bool every_position_once() {
  std::array<int, kTableKeyVarCount> seen{};
  for (const key_position& k : kKeyPositions) ++seen[k.position];
  for (int n : seen)
    if (n != 1) return false;
  return true;
}
static_assert(every_position_once());

// Turns the pairs into an array indexed by position. It relies on the assertion above, because a
// position without a pair would silently keep the zero value of var.
constexpr std::array<var, kTableKeyVarCount> key_vars_by_position() {
  std::array<var, kTableKeyVarCount> vars{};
  for (const key_position& k : kKeyPositions) vars[k.position] = k.variable;
  return vars;
}
constexpr std::array<var, kTableKeyVarCount> kKeyVars = key_vars_by_position();
}  // namespace

// Written out entry by entry, so a new key needs its line here too: a missing entry would be
// zero-initialised without a compile error.
const var kTableKeyVars[kTableKeyVarCount] = {
    kKeyVars[0], kKeyVars[1], kKeyVars[2], kKeyVars[3], kKeyVars[4], kKeyVars[5], kKeyVars[6], kKeyVars[7], kKeyVars[8], kKeyVars[9], kKeyVars[10], kKeyVars[11], kKeyVars[12], kKeyVars[13], kKeyVars[14], kKeyVars[15], kKeyVars[16], kKeyVars[17], kKeyVars[18], kKeyVars[19], kKeyVars[20], kKeyVars[21], kKeyVars[22], kKeyVars[23], kKeyVars[24], kKeyVars[25], kKeyVars[26], kKeyVars[27], kKeyVars[28], kKeyVars[29], kKeyVars[30], kKeyVars[31], kKeyVars[32], kKeyVars[33], kKeyVars[34], kKeyVars[35], kKeyVars[36], kKeyVars[37], kKeyVars[38], kKeyVars[39], kKeyVars[40], kKeyVars[41], kKeyVars[42], kKeyVars[43], kKeyVars[44], kKeyVars[45], kKeyVars[46], kKeyVars[47], kKeyVars[48], kKeyVars[49], kKeyVars[50], kKeyVars[51], kKeyVars[52], kKeyVars[53], kKeyVars[54], kKeyVars[55], kKeyVars[56], kKeyVars[57], kKeyVars[58], kKeyVars[59], kKeyVars[60],
};

// The key pointers are fixed once and point into value_, so later set() calls reach the lookups
// without rebuilding the list.
model_state::model_state() {
  std::memset(value_, 0, sizeof value_);   // every value 0.0
  // Unrolled: each pointer is then one address computation from a constant.
#pragma GCC unroll 64
  for (int k = 0; k < kTableKeyVarCount; ++k) key_vars_[k] = &value_[kTableKeyVars[k]];
}

// Clears the code and the whole message buffer; ended_ keeps its value.
void model_state::clear_error() {
  error_.code = 0;
  std::memset(error_.message, 0, sizeof error_.message);
}

void operand_list_text(const var* reads, std::size_t count, char* out, std::size_t out_size) {
  // With no room at all, even the terminator below could not be written.
  if (out_size == 0) return;
  var sorted[kVarCount];
  std::size_t n = 0;
  for (std::size_t i = 0; i < count && n < kVarCount; ++i) sorted[n++] = reads[i];
  std::sort(sorted, sorted + n, sorts_before);
  // std::unique drops only adjacent duplicates, hence the sort first. {SPARTE, BAP, SPARTE}
  // becomes "BAP, SPARTE".
  n = static_cast<std::size_t>(std::unique(sorted, sorted + n) - sorted);
  std::size_t len = 0;
  auto append = [&](const char* text) {
    // One byte stays reserved for the terminator, so a long list is cut, possibly inside a name.
    for (; *text != '\0' && len + 1 < out_size; ++text) out[len++] = *text;
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) append(", ");
    append(kVarNames[sorted[i]]);
  }
  out[len] = '\0';
}

// Lists every operand of the statement, not just the missing ones, so the text depends only on the
// statement's reads.
bool model_state::operands_missing(const var* reads, std::size_t count) {
  char list[kMessageBytes];
  operand_list_text(reads, count, list, sizeof list);
  error_set(&error_, RC_OPERAND_NOT_COMPUTED, msg::kOperandNotComputed, list);
  ended_ = true;
  return false;
}

bool model_state::report(int32_t code, const char* text) {
  error_set_text(&error_, code, text);
  ended_ = true;
  return false;
}

void model_state::report_out_of_memory() {
  // The text "8246" repeats kRowFlagsSize by hand and has to change with it.
  error_set(&error_, RC_OUT_OF_MEMORY, msg::kOutOfMemory, "8246", "Lokale Tabellenzugriffe (NEQ)");
  ended_ = true;
}

void model_state::report_output_not_computed(int slot, var v) {
  error_set_output_not_computed(&error_, slot, var_name(v));
  ended_ = true;
}

}  // namespace tarvo_model
