// The rider's closing steps each frame: the animation state machine with its
// transition ranges, the ride and push poses driven by the steering, the
// smoothed frame the model stands in, the model's placement (kept for the
// replay) and the two trails and the snow spray. Nothing here moves the body.
#include <algorithm>

#include "corvane/foundation/matrix.h"
#include "game/career/race_result.h"
#include "game/rider/player.h"
#include "game/rider/rider_host.h"
#include "game/world/player_contact.h"

namespace {

// Animation entries of one use: [0] the skier's, [1] the snowboarder's.
struct PLAYER_ENTRY {
  int32_t by_sport[2];
};

constexpr PLAYER_ENTRY kStart{{28, 1}};
constexpr PLAYER_ENTRY kRideStraight{{29, 2}};
constexpr PLAYER_ENTRY kRideTurnUp{{30, 3}};
constexpr PLAYER_ENTRY kRideTurnDown{{31, 4}};
constexpr PLAYER_ENTRY kRideToFinished{{33, 5}};
constexpr PLAYER_ENTRY kRideToAir{{34, 7}};
constexpr PLAYER_ENTRY kLandingToRide{{35, 10}};
constexpr PLAYER_ENTRY kRideToPush{{36, 11}};
constexpr PLAYER_ENTRY kCelebration{{44, 12}};
constexpr PLAYER_ENTRY kAirCrash{{41, 13}};
constexpr PLAYER_ENTRY kGroundCrash{{43, 16}};
constexpr PLAYER_ENTRY kPushStraight{{37, 17}};
constexpr PLAYER_ENTRY kPushTurnDown{{46, 19}};
constexpr PLAYER_ENTRY kPushTurnUp{{45, 20}};
constexpr PLAYER_ENTRY kPushToFinished{{50, 21}};
constexpr PLAYER_ENTRY kPushToAir{{52, 25}};
constexpr PLAYER_ENTRY kLandingToPush{{53, 26}};

// The start range runs in the last seconds of the countdown; the rider rides
// 2 s after the start signal.
constexpr float kStartPoseBegins = 4.42f;
constexpr float kStartPoseLength = 3.0f;
constexpr float kStartPoseEnds = 8.0f;
constexpr float kTurnPoseInput = 0.1f;
constexpr float kFrameFollowRate = 7.0f;

float Clamp(float value, float low, float high) { return value < low ? low : value > high ? high : value; }

// Moves value toward target by at most step.
float Approach(float value, float target, float step) {
  if (value < target) return std::min(value + step, target);
  if (value > target) return std::max(value - step, target);
  return value;
}

VECTOR3 Unit(VECTOR3 v) { return v.Normalize(); }

}  // namespace

void PLAYER::UpdateAnimationState() {
  const int32_t sport = Sport();
  const int32_t request = requested_animation_state;
  int32_t& state = animation_state;

  if (request != ANIM_NONE && request != state) {
    switch (state) {
      case ANIM_START:
        break;  // the countdown pose ends only by time
      case ANIM_RIDE:
        if (request == ANIM_PUSH || request == ANIM_AIR || request == ANIM_FINISHED) {
          pending_animation_state = request;
          state = ANIM_LEAVING_RIDE;
        } else {
          state = request;
        }
        break;
      case ANIM_PUSH:
        if (request == ANIM_RIDE || request == ANIM_AIR || request == ANIM_FINISHED) {
          pending_animation_state = request;
          state = ANIM_LEAVING_PUSH;
        } else {
          state = request;
        }
        break;
      case ANIM_AIR:
        pending_animation_state = request;
        state = ANIM_LANDING;
        break;
      case ANIM_LEAVING_RIDE:
      case ANIM_LEAVING_PUSH:
      case ANIM_LANDING:
        // A transition finishes first; only where it leads may change.
        if (request != ANIM_AIR) pending_animation_state = request;
        break;
      default:
        state = request;
        break;
    }
  }
  requested_animation_state = ANIM_NONE;

  const int32_t pending = pending_animation_state;
  switch (state) {
    case ANIM_START: {
      SetAnimation(kStart.by_sport[sport], PLAY_HELD);
      const float t = race->GetCountdownTime() + race->GetResult()->time;
      if (!model_hidden) model.SetFraction(Clamp((t - kStartPoseBegins) / kStartPoseLength, 0.0f, 1.0f));
      if (t >= kStartPoseEnds) state = ANIM_RIDE;
      break;
    }
    case ANIM_FINISHED:
      if (!model.IsPlaying() && race->GetState() == RACE_STATE_OVER &&
          race->GetResult()->status == RACE_STATUS_FINISHED) {
        SetAnimation(kCelebration.by_sport[sport], PLAY_ONCE);
        state = ANIM_CELEBRATING;
      }
      break;
    case ANIM_GROUND_CRASH:
      SetAnimation(kGroundCrash.by_sport[sport], PLAY_ONCE);
      break;
    case ANIM_AIR_CRASH:
      SetAnimation(kAirCrash.by_sport[sport], PLAY_ONCE);
      break;
    case ANIM_LEAVING_RIDE:
    case ANIM_LEAVING_PUSH: {
      const bool from_push = state == ANIM_LEAVING_PUSH;
      int32_t target;
      uint32_t start_mode = PLAY_ONCE;
      bool forward = true;
      if (pending == ANIM_AIR) {
        target = (from_push ? kPushToAir : kRideToAir).by_sport[sport];
      } else if (pending == ANIM_FINISHED) {
        target = (from_push ? kPushToFinished : kRideToFinished).by_sport[sport];
      } else if (pending == ANIM_RIDE || pending == ANIM_PUSH) {
        // One range between the two poses, played forward toward the push
        // and backward toward the ride.
        target = kRideToPush.by_sport[sport];
        if (from_push) start_mode = PLAY_ONCE_BACKWARD;
        forward = pending == ANIM_PUSH;
      } else {
        state = pending;
        break;
      }
      if (animation_entry != target) {
        // The current range runs back to its start before the transition.
        if (!model_hidden) model.PlayBackward();
        if (!model.IsPlaying()) SetAnimation(target, static_cast<int32_t>(start_mode));
      } else {
        if (!model_hidden) forward ? model.PlayForward() : model.PlayBackward();
        if (!model.IsPlaying()) state = pending;
      }
      break;
    }
    case ANIM_LANDING: {
      const int32_t target = (pending == ANIM_PUSH ? kLandingToPush : kLandingToRide).by_sport[sport];
      // The air range runs on to its end, then the landing plays.
      if (!model_hidden) model.PlayForward();
      if (animation_entry != target) {
        if (!model.IsPlaying()) SetAnimation(target, PLAY_ONCE);
      } else if (!model.IsPlaying()) {
        state = pending == ANIM_PUSH ? ANIM_PUSH : ANIM_RIDE;
      }
      break;
    }
    default:
      break;
  }
}

void PLAYER::UpdateModelAndEffects(float dt, float max_steer) {
  const int32_t sport = Sport();
  const int32_t race_state = race->GetState();
  const bool over = race_state == RACE_STATE_OVER;
  const float fs = forward_speed;

  // Ride and push poses: a turning pose stands at a fraction that grows
  // with the turn input and the speed, moving at most one range a second.
  if (animation_state == ANIM_RIDE || animation_state == ANIM_PUSH) {
    const bool push = animation_state == ANIM_PUSH;
    const float rate = Clamp(fs, 5.0f, 25.0f) * 0.05f;
    if (turn_input > kTurnPoseInput || turn_input < -kTurnPoseInput) {
      const bool up = turn_input > kTurnPoseInput;
      const PLAYER_ENTRY& pose = push ? (up ? kPushTurnUp : kPushTurnDown) : (up ? kRideTurnUp : kRideTurnDown);
      SetAnimation(pose.by_sport[sport], PLAY_HELD);
      const float target = (up ? turn_input : -turn_input) / max_steer * rate;
      if (!model_hidden) model.SetFraction(Approach(model.GetFraction(), target, dt));
    } else if (!push) {
      SetAnimation(kRideStraight.by_sport[sport], PLAY_LOOP);
    } else if (sport == 0) {
      SetAnimation(kPushStraight.by_sport[0], PLAY_HELD);
      if (!model_hidden) model.SetFraction(0.0f);
    } else {
      SetAnimation(kPushStraight.by_sport[1], PLAY_LOOP);
    }
  }

  // The body's down axis, unless a crash tumbles it.
  if (!crashed_on_ground) {
    const dReal* r = dBodyGetRotation(body);
    const VECTOR3 body_up(static_cast<float>(r[1]), static_cast<float>(r[5]), static_cast<float>(r[9]));
    ground_normal = VECTOR4(-Unit(body_up));
  }

  // The frame the model stands in follows the ground smoothly.
  if (frame_initialised && race_state != RACE_STATE_COUNTDOWN) {
    const float k = std::min(kFrameFollowRate * dt, 1.0f);
    if (!crashed_on_ground && !respawn_pending) VECTOR4::Lerp(smoothed_forward, k, smoothed_forward, ground_forward);
    const VECTOR3 down_target = airborne ? VECTOR3(0.0f, -1.0f, 0.0f) : static_cast<const VECTOR3&>(ground_normal);
    VECTOR4::Lerp(smoothed_down, k, smoothed_down, down_target);
  } else {
    smoothed_forward = ground_forward;
    smoothed_down = ground_normal;
    frame_initialised = 1;
  }
  smoothed_forward.Normalize();
  smoothed_down.Normalize();

  VECTOR4 position;
  GetPosition(position);

  // The model: stood upright in the frame, turned to face along it.
  {
    const VECTOR3 up(-smoothed_down.x, -smoothed_down.y, -smoothed_down.z);
    const VECTOR3 f = smoothed_forward;
    const VECTOR3 s = Unit(Cross(f, up));
    const VECTOR3 f2 = Unit(Cross(up, s));
    MATRIX frame;
    frame.SetRight(f2);
    frame.SetUp(up);
    frame.SetAt(s);
    frame.SetTranslation(position);
    if (!model_hidden) {
      MATRIX lift;
      lift.Translation(0.0f, 1.0f, -0.005f);
      MATRIX turn;
      turn.Rotation(1.5707964f, -1.5707964f, 0.0f);
      MATRIX placed;
      lift.Product(turn, placed);
      placed.Product(frame, placed);
      model_position[0] = placed.m[3][0];
      model_position[1] = placed.m[3][1];
      model_position[2] = placed.m[3][2];
      model_rotation = QuaternionFromMatrix(placed);
      model.SetMatrix(placed);
      model.Update(dt);
    }
  }

  const bool carving = (turn_input > 0.3f || turn_input < -0.3f) && edge_time > 0.3f;

  if (boost_trail_on) {
    boost_trail.AddPoint(1, position + VECTOR3(0.0f, 0.2f, 0.0f));
    boost_trail.SetWidth(carving ? 0.392f : 0.28f);
  }

  const VECTOR4 trail_point = position + VECTOR3(0.0f, 0.1f, 0.0f);
  if (PlayerContact.on_ground && fs > 2.0f && !over && race_state != RACE_STATE_COUNTDOWN) {
    ++ground_frames;
    if (ground_frames > 3) {
      if (!spray_on) {
        spray_on = 1;
        spray.StartAt(position);
        const VECTOR3 forward = ground_forward;
        const VECTOR3 velocity = carving ? forward * (fs * 0.4f) + VECTOR3(0.0f, 0.6f, 0.0f)
                                         : forward * (fs * 0.5f) + VECTOR3(0.0f, 0.4f, 0.0f);
        spray.SetVelocity(VECTOR4(velocity));
        spray.SetRate(std::min((fs - 2.0f) * 0.2f, 1.0f) * 8.0f);
      }
      trail.AddPoint(1, trail_point);
      trail.SetWidth(carving ? 0.42f : 0.3f);
    } else {
      trail.AddPoint(0, trail_point);
    }
  } else {
    ground_frames = 0;
    trail.AddPoint(0, trail_point);
    if (spray_on) {
      spray.SetRate(0.0f);
      spray.SetVelocity(VECTOR4(0.0f, -1000.0f, -1000.0f));
      spray.Stop();
      spray_on = 0;
    }
  }

  spray.SetPosition(position);
  if (over) {
    spray_on = 0;
    spray.Stop();
  } else {
    trail.Update(dt);
    boost_trail.Update(dt);
  }
  spray.Update(dt);
}
