// The telematics share, an amount the tariff branches add to the liability
// premium of a telematics passenger car, and the telematics factor.
#include "tariff_current/model/blocks.h"
#include "tariff_current/model/statement.h"

namespace tarvo_model {

bool run_telematics(model_state& m) {
  NEED(BEITRAGSSATZ, DKO_ANPASSUNGSKONDITION_AUSGABE, DKO_ANPASSUNGSKONDITION_EINGABE_VJ,
       GESAMTKONDITION, SPARTE, TARIFMODELL, WKZ);
  if (m[TARIFMODELL] == 4 && m[WKZ] == 112 && m[SPARTE] == 10) {
    const char* rule = "Telematikanteil";
    // A value of 999 in the output condition means the EINGABE_VJ condition is used instead.
    const double x = m[DKO_ANPASSUNGSKONDITION_AUSGABE] == 999 ? m[DKO_ANPASSUNGSKONDITION_EINGABE_VJ]
                                                                : m[DKO_ANPASSUNGSKONDITION_AUSGABE];
    const double g = m.div(100 + m[GESAMTKONDITION], 100, rule);
    const double d = m.div(100 + x, 100, rule);
    const double b = m.div(m[BEITRAGSSATZ], 100, rule);
    // Dividing by the condition and rate factors raises the fixed 30 to offset them: with both
    // conditions 0 and a rate of 50, 30 / 1.19 / 0.5 gives about 50.42.
    m.set(TELEMATIKBEITRAG, m.div(m.div(m.div(m.div(30, g, rule), d, rule), 1.19, rule), b, rule));
  } else {
    m.set(TELEMATIKBEITRAG, 0);
  }
  NEED(TELEMATIKBEITRAG);
  m.set(TELEMATIKBEITRAG, m.round(m[TELEMATIKBEITRAG], 4));

  NEED(SPARTE, TARIFGENERATION_NORK, TARIFMODELL, WKZ_NORK);
  // Otherwise FAKTOR_TELEMATIK is left as it was, so generation 17 gets the amount above but not
  // the 0.9.
  if (m[SPARTE] == 10 && m[TARIFMODELL] == 4 && m[WKZ_NORK] == 112 && m[TARIFGENERATION_NORK] >= 18)
    m.set(FAKTOR_TELEMATIK, 0.9);
  return true;
}

}  // namespace tarvo_model
