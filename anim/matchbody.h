// A match body held by value, for code that makes bodies outside the
// match's teams (tests, tools): built in its own block as the match builds
// its bodies, whichever body the build steps.
#pragma once

#include "anim/body.h"

namespace Animation {

class MatchBody {
 public:
  MatchBody() : body_(ConstructMatchBody(block_)) {}
  ~MatchBody() { body_->~PlayerBody(); }
  MatchBody(const MatchBody&) = delete;
  MatchBody& operator=(const MatchBody&) = delete;

  // A fresh body in the same block (its address stays).
  void Reset() {
    body_->~PlayerBody();
    body_ = ConstructMatchBody(block_);
  }
  PlayerBody* get() const { return body_; }
  PlayerBody* operator->() const { return body_; }
  PlayerBody& operator*() const { return *body_; }

 private:
  alignas(16) unsigned char block_[sizeof(PlayerBody)];
  PlayerBody* body_;
};

}  // namespace Animation
