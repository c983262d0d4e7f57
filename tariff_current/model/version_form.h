// The form in which a tariff version is written as its differences from the
// next newer one.
//
// A branch names each table it reads by a role (an enum of the newest
// branch: "liability base factor", "regional factor", ...), never by a
// lookup function. Its lookups are a lookup_map from role to lookup; an
// older version's map is the newer map with the changed entries replaced:
//
//   constexpr auto kLookups201910 = kLookups202010.with({
//       {role::age_factor, range_lookup_0412}, {role::base_kh, T_Grundbeitrag_KH_2018_10_Grundbeitrag}});
//
// Its rules are a class that derives from the newer version's class and
// redefines only the steps that differ; the branch body, written once as a
// template over the version class, calls every step through that class, so
// an unchanged step is inherited and a changed one is found by name.
// Contract: a map built with with() differs from its base exactly in the
// listed roles; every role of the newest branch is filled.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <utility>

#include "tariff_current/model/model_state.h"

namespace tarvo_model {

template <class Role, std::size_t N>
struct lookup_map {
  lookup_fn fn[N] = {};

  constexpr lookup_fn operator[](Role r) const { return fn[static_cast<std::size_t>(r)]; }

  // A copy of this map with the listed roles pointing to other lookups.
  constexpr lookup_map with(std::initializer_list<std::pair<Role, lookup_fn>> changes) const {
    lookup_map copy = *this;
    for (const auto& change : changes) copy.fn[static_cast<std::size_t>(change.first)] = change.second;
    return copy;
  }
};

}  // namespace tarvo_model
