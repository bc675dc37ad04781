/*
 * One linear pass over the bank that keeps a running best by speed distance, with heading distance
 * breaking exact ties.
 */
#include "anim/firstkick.h"

#include <cmath>

#include "anim/angle.h"
#include "anim/matchbank.h"

namespace Animation {

const Bank::Sequence* FindFirstTimeKick(int code, float speed, float relativeHeading, int side) {
  // Codes from 0x8000 up would overlap the side bit, so they are refused before it is merged in.
  if (code <= 0 || code >= SEQGROUP_SIDE1) return nullptr;
  const uint16_t group = static_cast<uint16_t>(code | (side ? SEQGROUP_SIDE1 : 0));
  const Bank::Sequence* best = nullptr;
  float bestSpeed = 0.0f, bestHeading = 0.0f;
  for (int i = 0, n = SequenceBank::Count(); i < n; ++i) {
    const Bank::Sequence* s = SequenceBank::Get(i);
    if (s->GetCategory() != SEQCAT_FIRSTTIME || s->GetGroupCode() != group ||
        s->GetNodeKind() != SEQNODE_PLAIN)
      continue;
    float centre = 0.0f;
    s->GetPhaseEvent(&centre);
    // The difference is wrapped before it is measured: headings 0.45 and -0.45 lie 0.1 turn apart,
    // not 0.9.
    const float heading = std::fabs(WrapTurn(relativeHeading - centre));
    if (heading > FIRSTKICK_HEADING_WINDOW) continue;
    const float band = std::fabs(s->GetSpeed() - speed);
    if (!best || band < bestSpeed || (band == bestSpeed && heading < bestHeading)) {
      best = s;
      bestSpeed = band;
      bestHeading = heading;
    }
  }
  return best;
}

}  // namespace Animation
