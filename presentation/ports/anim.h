// Port: what presentation and audio use of the animation system.
// (Conventions: presentation/ports/port.h.)
//
// Real, used as they are (namespace Animation and its Bank): the sequence
// bank (FindByName, Create, Load, Release), Sequence::CountAlternatives,
// GetAlternative, GetEndPosition, GetBankHeading (anim/animbank.h);
// EventTrack::Init and Advance (anim/eventtrack.h); PointAtDistance and
// WrapTurn (anim/angle.h: turns, wrapped into [-0.5, 0.5)); SplitAdvance
// (anim/body.h); SetSmoothingConstants, PresFigure, PresPath
// (anim/presfigure.h); AnimationManager's data blocks and bone records
// (anim/vornanim/manager/manager.h); AnimationController::SaveState
// (148-byte records, anim/staterecord.h); AnimatedBody::SetPosition,
// PlayerBody::SetTargetPosition and GetFacingVector (anim/figure.h,
// anim/playerbody.h); SequenceNodeController (anim/nodectrl.h).
#pragma once

#include <cstdint>

#include "anim/angle.h"
#include "anim/figure.h"
#include "anim/playerbody.h"
#include "anim/presfigure.h"
#include "presentation/ports/port.h"

namespace port {

// The world position of a point given in a bone's frame (the camera passes
// bone 1 or 3 with the local point (0, 0, 0); null: the bone's origin). The
// project's body names it GetBoneTransform.
void GetBonePoint(Animation::Bank::AnimatedBody* body, int bone, const float* local, float* out, uint32_t flags);

}  // namespace port
