// Clip families: the clips of the sequence bank made from a few numeric
// parameters instead of key poses in text. Every clip sequence of a bank
// (every entry but the sets) gets a clip of its name, chosen by what the
// sequence does:
//   gait      speed > 0, no contact: a stepping cycle at the speed, the
//             feet placed by the legs' two-bone solve so that a planted foot
//             moves back exactly as fast as the body goes forward
//   turn      turning on the spot: short steps in place
//   kick, trap, tackle   a contact (event 27) met by a foot, chosen by the
//             name (RLEG/LLEG, a trailing _R/_L) or else the side the ball
//             is on: the foot drawn back, at the contact the toe on the
//             event's angle, distance and height, then a follow-through
//   header    a contact met by the head or chest (a name holding HEAD or
//             CHEST, or a contact above 60): the upper body leant and the
//             figure lowered or lifted until the bone meets it
//   dive      a keeper's contact: the body rolled to the ball's side, the
//             arms up, the figure carried so that the hand on that side
//             meets it (without a contact, a dive to the named side)
//   catch, throw, fall, getup, celebrate, stand   poses of their own
// Frames: a bank sequence lasts its duration in ticks (50 a second), its clip
// is keyed at 25 a second, a frame every two ticks: a contact at tick t is
// met at frame t / 2. A sequence whose follow-up is itself loops.
// Root motion: the track is the bank's motion of the sequence, its speed
// along its direction (from the heading) while the heading turns evenly
// through its turn (Animation::Bank::Sequence::MotionBetween, TurnBetween):
// at tick t the body has run speed x t along an arc and faces turn x t /
// duration, so it lies along direction + turn x t / 2 / duration at the
// arc's chord, 2 speed sin(w t / 2) / w for a heading turning w radians a
// tick (speed x t when it does not turn); the track's x is the distance to
// the right, its z the distance backwards (forward is -z).
// Figure space: x to the figure's right, y up, z forward; the contact's
// angle is in turns to the right of forward.
#pragma once

#include <string>
#include <vector>

#include "anim/vornanim/enc/keyclip.h"
#include "anim/vornanim/enc/skeleton.h"
#include "tools/animbank/animbank_writer.h"

namespace animclip {

// A clip sequence of the bank, as its clip must play it.
struct BankClip {
  std::string name;
  std::string clipName;  // the clip's own name (animbank::ClipName)
  int duration = 1;  // ticks
  float speed = 0, turn = 0;
  float direction = 0;  // the way the root travels and the feet step (turns from the heading)
  bool loop = false;
  // A speed set's sequence (a locomotion cycle): it is keyed
  // through its whole length, its last key its first pose (the set plays it
  // by phase; it does not loop on its own).
  bool cycle = false;
  bool contact = false;
  int contactTick = 0;
  float angle = 0, distance = 0, height = 0;
};

enum class Family { kStand, kGait, kTurn, kKick, kTrap, kTackle, kHeader, kDive, kCatch, kThrow, kFall, kGetUp, kCelebrate };

const char* FamilyName(Family f);

// The clip sequences of a bank (node kinds other than 7), in the bank's order.
std::vector<BankClip> BankClips(const std::vector<animbank::Entry>& entries);
Family FamilyOf(const BankClip& clip);
// The clip's last frame: the duration at 25 a second (a loop runs from it
// back to frame 0 one frame later).
int LastFrame(const BankClip& clip);

// The match figure's bones and rest placements, and where its limbs reach.
class Figure {
 public:
  // "" or why the skeleton is not a figure (bones missing).
  std::string Load(const VornAnim::SkeletonIn& skeleton);
  int Bone(const std::string& name) const;
  const VornAnim::SkeletonIn& Skeleton() const { return *skeleton_; }

 private:
  const VornAnim::SkeletonIn* skeleton_ = nullptr;
};

// The clip with its contact (event 27) measured from the root at the contact
// tick: the event gives the point from where the body stands as the
// sequence starts, the root travels up to the contact by the track's motion,
// so the limb meets the event's point less that travel, turned into the way
// the root faces there. Without a contact the clip as it is.
BankClip ContactFromRoot(const BankClip& clip);

// The contact the clip meets at its contact tick: the bone (the toe of the
// kicking foot, or the head) and the point in figure space at the root of the
// contact tick, the event's point less the travel (ContactFromRoot) brought
// within the limb's reach. False without a contact.
bool ContactTarget(const Figure& figure, const BankClip& clip, int* bone, float target[3]);

// The family's clip: keys at every frame, root motion on every key.
VornAnim::KeyClipIn BuildClip(const Figure& figure, const BankClip& clip);

// Adds the clip of every clip sequence of the bank that the set does not
// already hold (a clip in text wins): "" or why not.
std::string AddBankClips(const std::vector<animbank::Entry>& entries, const Figure& figure, VornAnim::KeyClipFile* set);

}  // namespace animclip
