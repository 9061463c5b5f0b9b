/*
 * Moves each track-line point onto the level mesh, keeping the point when neither vertical ray
 * hits.
 */
#include "pellorin/pellorin_ground_fit.h"

#include "game/world/mesh_geom.h"
#include "game/world/spline.h"

namespace {
constexpr float kGroundSearch = 1000.0f;
}  // namespace

void PellorinDropToGround(Spline& spline, const MeshGeom& mesh) {
  for (int32_t i = 0; i < spline.sections.Count(); ++i) {
    VECTOR4& position = spline.sections[i].position;
    const VECTOR4 p = position;
    VECTOR4 hit, normal;
    // || skips the upward cast whenever the downward one hits, however near the surface above.
    if (mesh.RayCast(p, VECTOR4(p.x, p.y - kGroundSearch, p.z), hit, normal) ||
        mesh.RayCast(p, VECTOR4(p.x, p.y + kGroundSearch, p.z), hit, normal)) {
      position = VECTOR4(hit.x, hit.y, hit.z);
    }
  }
}
