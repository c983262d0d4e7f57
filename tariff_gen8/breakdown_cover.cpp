// Breakdown-cover (Schutzbrief) share and contribution, in every calculation
// before the premium block.
#include "tariff_gen8/model_blocks.h"

#include "kernel_runtime/guarded_math.h"
#include "tariff_gen8/gen8_accessors.h"

bool compute_breakdown_cover(model_run& run) {
  // -10.08 relative to the premium rate, so that applying the rate gives -10.08.
  if (!run.operands({V_BEITRAGSSATZ, V_SPARTE, V_TARIFGENERATION_NORK, V_WKZ})) return false;
  if (is(run[V_SPARTE], 20) && ge(run[V_TARIFGENERATION_NORK], 7) && is_one_of(run[V_WKZ], {3, 30, 31, 127})) {
    const double share = safe_divide(-10.08, run[V_BEITRAGSSATZ], "Schutzbrief", run.error()) * 100;
    run.set(V_FAKTOR_SCHUTZBRIEF_ANTEIL, round_half_up(8, share, run.error()));
  } else {
    run.set(V_FAKTOR_SCHUTZBRIEF_ANTEIL, 0);
  }

  // Nothing reads the contribution; its lookup matters for a miss report only.
  if (!run.operands({V_WKZ})) return false;
  if (is_one_of(run[V_WKZ], {3, 30, 31, 112, 127})) {
    if (!run.operands({V_SPARTE, V_TARIFGENERATION_NORK, V_TARIFGRUPPE_NORK, V_WKZ_NORK})) return false;
    run.set(V_BEITRAG_SCHUTZBRIEF, run.look(T_Schutzbriefbeitrag_Faktor));
  }
  return true;
}
