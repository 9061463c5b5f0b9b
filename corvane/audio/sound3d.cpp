/*
 * Release detaches the source from the controller's list of 3D sounds and frees its channel; the
 * destructor runs it, so a deleted source leaves no pointer behind.
 */
#include "corvane/audio/sound3d.h"

#include "corvane/audio/channel_controller.h"

SOUND3D::~SOUND3D() { Release(); }

void SOUND3D::SetPosition(const VECTOR4& new_position) {
  position = new_position;
  // Dropping the followed pointer makes Point return this fixed position.
  followed_position = nullptr;
}

void SOUND3D::SetVolume(float new_volume) {
  volume = new_volume < 0.0f ? 0.0f : (new_volume > 1.0f ? 1.0f : new_volume);
}

void SOUND3D::Release() {
  ARRAY<SOUND3D>& list = g_channel_controller.sound3d_list;
  for (int32_t i = 0; i < list.count; ++i) {
    if (list[i] == this) {
      list.items[i] = nullptr;  // forget it without destroying it again
      list.RemoveAt(static_cast<uint32_t>(i), 1);
      break;
    }
  }
  g_channel_controller.Stop(channel);
  channel = -1;
}
