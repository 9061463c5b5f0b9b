// A rider bank drawn as a race draws its rider: its model "SBDER" bound to an
// instance at an animation time, given the model matrix the race gives it on
// level snow facing +x (the lift (0, 1, -0.005) and the quarter turns (pi/2,
// -pi/2, 0) before the ride frame), lit by one sun and seen from the chase
// camera's place behind and above it unless an eye is given.
#include <strings.h>

#include <cstdio>
#include <string>

#include "corvane/foundation/error.h"
#include "corvane/render/current_view.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/camera.h"
#include "corvane/scene/entity.h"
#include "corvane/scene/entity_bank.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/view.h"
#include "platform/d3d8/d3d8.h"
#include "tools/snapshot/subjects.h"

namespace {

int32_t FindModel(const ENTITY_BANK& bank, const char* name) {
  for (int32_t i = 0; i < bank.entity_count; ++i) {
    const ENTITY* entity = EntityAt(bank.first_entity + i);
    if (entity && strcasecmp(entity->name, name) == 0) return bank.first_entity + i;
  }
  return -1;
}

MATRIX RaceModelMatrix() {
  MATRIX lift, turn, matrix;
  lift.Translation(0.0f, 1.0f, -0.005f);
  turn.Rotation(1.5707964f, -1.5707964f, 0.0f);
  lift.Product(turn, matrix);  // the ride frame is the identity here
  return matrix;
}

void LightTheScene(VIDEO_CARD* card) {
  D3DLIGHT8 sun{};
  sun.Type = D3DLIGHT_DIRECTIONAL;
  sun.Diffuse = D3DCOLORVALUE{1.0f, 0.97f, 0.9f, 1.0f};
  sun.Direction = D3DVECTOR{0.45f, -0.75f, 0.5f};
  card->device->SetLight(0, &sun);
  card->device->LightEnable(0, TRUE);
}

}  // namespace

SNAPSHOT_IMAGE SnapshotRiderPose(SNAPSHOT_ENGINE& engine, const SNAPSHOT_OPTIONS& options) {
  const std::string name = engine.AddFile(options.input);
  ENTITY_BANK bank;
  bank.Load(name.c_str(), false);
  bank.Init();
  bank.Free();
  const int32_t model = FindModel(bank, "SBDER");
  if (model < 0) Error("snapshot: %s has no model SBDER", options.input.c_str());

  INSTANCE instance;
  instance.SetEntity(model, 0.0f);
  instance.SetTime(options.rider_time);
  instance.SetNodeMatrix(RaceModelMatrix(), 0);

  CAMERA camera;
  camera.aspect = float(engine.Width()) / float(engine.Height());
  if (options.eye_given) {
    camera.SetPos(VECTOR4(options.eye.x, options.eye.y, options.eye.z, 1));
    camera.LookAt(options.target);
  } else {
    camera.SetPos(VECTOR4(-4.0f, 2.2f, 0.0f, 1));
    camera.LookAt(VECTOR3(0.0f, 0.8f, 0.0f));
  }
  VIEW view;
  view.SetTarget(0, 0);
  view.clear_flags |= VIEW_CLEAR_TARGET | VIEW_CLEAR_DEPTH;
  view.clear_colour = options.clear_colour;
  view.ambient = 0xFF505868;
  view.SetCamera(&camera);
  view.Begin();
  LightTheScene(engine.Card());
  instance.UpdateTransforms();
  instance.Draw();  // with the render switches of an instance
  view.End();
  SNAPSHOT_IMAGE image = engine.ReadFrame();
  std::printf("%s: pose at %.3f s\n", options.input.c_str(), options.rider_time);
  instance.Release();
  bank.Release();
  return image;
}
