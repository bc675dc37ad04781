// A trap's height-set controller played inside the ball contact controller
// on a match body.
#include <gtest/gtest.h>

#include <string>

#include "anim/body.h"
#include "anim/contactctrl.h"
#include "anim/heightset.h"
#include "anim/matchbank.h"
#include "anim/tests/bank_text.h"
#include "anim/matchbody.h"

// A height set of two turns: the left one takes a ground ball, the right
// one a ball at 60 (each a value blend set of one variant keyed by its
// contact height).
struct HeightSet {
  const Animation::Bank::Sequence* set = nullptr;
  HeightSet() {
    std::string error;
    EXPECT_TRUE(banktext::Load("seq TURN_L node=3 duration=20\n"
                               "event 27 6\n"
                               "event 21 0 angle=-0.25 below=0.25 above=0.25\n"
                               "event 42 0 angle=0\n"
                               "seq TURN_R node=3 duration=22\n"
                               "event 27 6 height=60\n"
                               "event 21 0 angle=0.25 below=0.25 above=0.25\n"
                               "event 42 0 angle=60\n"
                               "seq TURN_L_H node=7 duration=20\n"
                               "members TURN_L\n"
                               "seq TURN_R_H node=7 duration=22\n"
                               "members TURN_R\n"
                               "seq TURNS node=7 duration=22\n"
                               "members TURN_L_H TURN_R_H\n",
                               &error))
        << error;
    set = banktext::Find("TURNS");
  }
};

TEST(ContactInner, InnerNodeRunsWithItsParentAndGoesWithIt) {
  Animation::SequenceInstancePool::Reset();
  Animation::Bank::SetBallContactServices(nullptr);
  HeightSet h;
  Animation::MatchBody holder;
  PlayerBody& body = *holder;
  // The trap's height-set controller inside the contact controller that
  // plays its member's variant at the ball's height.
  Animation::Bank::AnimationControllerType11* inner =
      Animation::Bank::AnimationControllerType11::Make(h.set, 0.0f, -0.25f, 1.0f, 0.0f, false);
  ASSERT_NE(inner, nullptr);
  Animation::AddRef(inner);
  const Animation::Bank::Sequence* played = inner->Member()->Nearest(inner->Key());
  ASSERT_EQ(played, banktext::Find("TURN_L"));
  Animation::Bank::AnimationControllerType5::Params params;
  params.inner = inner;
  params.sequence = played;
  Animation::AnimationController* outer = Animation::Bank::AnimationControllerType5::Make(params);
  ASSERT_NE(outer, nullptr);
  Animation::Release(inner);  // the contact controller holds it now
  body.SetController(outer, 0.0f, 6.0f);
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), 2);
  // The blend in ends by the contact (frame 6).
  EXPECT_FLOAT_EQ(Animation::FramesToContact(outer), 6.0f);
  Animation::SplitAdvance(&body, 4);
  EXPECT_FLOAT_EQ(inner->GetTime(), 4.0f);
  EXPECT_FLOAT_EQ(outer->GetTimeRemaining(), inner->GetTimeRemaining());
  EXPECT_FLOAT_EQ(Animation::FramesToContact(outer), 2.0f);
  body.SetController(nullptr, 0.0f, 0.0f);
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), 0);
}
