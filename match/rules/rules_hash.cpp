/*
 * Feeds the rules' state into a running state hash: clock and match end, shoot-out, referee and
 * officials, foul and offside marks, then throw-in, set play, penalty and kick-off.
 * RULES_hashState walks the records in a fixed sequence and hands each official's body to Body.
 * Values go in without tags, so hashes compare only between builds that feed the same sequence.
 */
#include "match/rules/rules_hash.h"

#include <initializer_list>

#include "anim/body.h"
#include "match/core/hashstate.h"
#include "match/core/matchstats.h"
#include "match/rules/clock.h"
#include "match/rules/fouls.h"
#include "match/rules/offside.h"
#include "match/rules/kickoff.h"
#include "match/rules/penalty.h"
#include "match/rules/referee.h"
#include "match/rules/officials.h"
#include "match/rules/shootout.h"
#include "match/rules/setplaystate.h"
#include "match/rules/throwin.h"

namespace {

void Body(StateHasher& s, const PlayerBody* b) {
  // A missing body feeds the single value -1, where a present one feeds twelve values.
  if (!b) return s.Int(-1);
  // The comma pairs the calls per axis: position x, target x, position y, target y and so on.
  for (int i = 0; i < 3; ++i) s.Float(b->GetPosition()[i]), s.Float(b->targetPosition[i]);
  for (float f : {b->GetHeading(), b->speed, b->GetTargetHeading(), b->requestedSpeed, b->topSpeed})
    s.Float(f);
  s.Word(b->hasMoveTarget ? 1u : 0u);
}

}  // namespace

void RULES_hashState(StateHasher& s) {
  const RulesClockRecord& c = RULES_clock;
  // A braced list in a range loop needs elements of one type, so floats and players go in through
  // separate calls.
  for (int32_t v : {c.endingTeam, c.periodEndPending, c.requestTick, c.forceEndWhistle, c.whistleStep, c.whistleTick,
                    c.savedScores[0], c.savedScores[1], AI_matchEnd.endCode, AI_matchEnd.endState,
                    AI_matchEnd.restartTeam, AI_matchEnd.resultTeam})
    s.Int(v);
  const ShootoutRecord& so = RULES_shootout();
  // Hashing raw bytes would also take in padding and pointer values, which can differ between
  // equal states, so a new field must bring neither.
  s.Bytes(&so, sizeof so);  // 32-bit words only
  const ShootoutKickers& k = RULES_shootoutKickers;
  s.Player(k.current);
  s.Player(k.previous);
  for (int32_t v : {k.watchTeam, k.watchTick, k.watchFlags}) s.Int(v);
  const RefereePositionRecord& r = REFEREE_record;
  for (int32_t v : {r.matchPhase, r.addedTime, r.hasMemory}) s.Int(v);
  for (int i = 0; i < 3; ++i) s.Float(r.lastBall[i]), s.Float(r.lastTarget[i]);
  s.Float(r.distance);
  s.Float(r.previousDistance);
  // Index 0 is the referee whom the restart set-up stops and moves.
  for (int n = 0; n < 3; ++n) Body(s, RULES_officialBody(n));
  for (const LinesmanRecord& l : LINESMAN_records) s.Int(l.state), s.Int(l.animationStarted);
  // The foul or offside being judged, the foul levels and the offside marks.
  const FoulRecord& f = RULES_foul;
  // The card decides whether a free kick's set-up posts the referee's signal, and the position
  // below feeds the free-kick spot.
  for (int32_t v : {f.kind, f.card, f.secondBooking, f.penalty, f.libraryPlay, f.tick, f.cardFlag}) s.Int(v);
  for (float v : f.position) s.Float(v);
  // Offender and victim are both null once the restart set-up has ended.
  s.Player(f.offender);
  s.Player(f.victim);
  s.Float(RULES_foulLevels.general);
  for (float v : RULES_foulLevels.team) s.Float(v);
  for (const OffsideMark& m : RULES_offsideMarks) {
    s.Int(m.closeCall);
    for (float v : m.position) s.Float(v);
    s.Player(m.player);
  }
  // The throw-in's grace and the restart state the control actions share.
  s.Int(THROWIN_graceEnd());
  const SetPlayState& sp = SETPLAY_state();
  s.Int(sp.pending ? 1 : 0);
  s.Player(sp.throwInTaker);
  for (const auto& side : sp.candidates)
    for (const MatchPlayer* c : side) s.Player(c);
  s.Player(sp.requestedReceiver);
  s.Int(sp.throwKind);
  // The last spot kick's plan.
  const PenaltyRecord& pk = PENALTY_record;
  for (int32_t v : {pk.plannedResult, pk.takerSide, pk.keeperSide, pk.outcome, pk.contactTick, pk.diveTick,
                    pk.leftFooted, pk.keeperCommitted, pk.diveIndex, pk.saveTicks, pk.kickSerial, pk.reactionIndex})
    s.Int(v);
  // The loops cover whole arrays, so resizing one changes how many values are fed.
  for (float v : pk.target) s.Float(v);
  for (float v : pk.saveContact) s.Float(v);
  for (float v : pk.saveTarget) s.Float(v);
  s.Player(PENALTY_getRecordedTaker());
  s.Player(KICKOFF_receiver());
}
