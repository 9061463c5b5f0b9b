#pragma once
// The run's replay: the player's pose recorded at a fixed interval during a
// race and played back, interpolated, behind the result menus. Memory only.
#include <cstdint>

struct REPLAY_FRAME {
  float position[3];
  float rotation[4];  // quaternion x, y, z, w
  float animation_time;
  float yaw;
};

class ReplayData {
 public:
  REPLAY_FRAME* frames = nullptr;
  int32_t frame_count = 0;
  float interval = 0.0f;
  float last_time = -99999.0f;
  int32_t last_index = -99999;
  float end_time = -1.0f;

  ReplayData() = default;
  ~ReplayData();
  ReplayData(const ReplayData&) = delete;
  ReplayData& operator=(const ReplayData&) = delete;

  // A zeroed table of duration / interval frames (the quotient in single
  // precision, truncated); any old table is freed.
  void Create(float interval, float duration);
  // An empty table of the same size, as Create leaves it: a new run starts
  // from no frames of the one before.
  void Clear();
  // Stores the frame in the slot of its time; slots skipped since the last
  // record get copies of it. Times before 0 or past the table are dropped.
  void Record(float time, const REPLAY_FRAME& frame);
  // The frame at a time, blended between the two slots around it and never
  // past the last recorded one; all zero before anything was recorded.
  REPLAY_FRAME& Playback(REPLAY_FRAME& out, float time) const;

 private:
  void Destroy();
};
