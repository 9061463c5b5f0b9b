#pragma once
// What the world calls of the selected title's own code.
class MeshGeom;
class Spline;

struct WORLD_TITLE_HOOKS {
  // Track splines: how a line's points are fitted onto the ground.
  void (*drop_to_ground)(Spline& spline, const MeshGeom& mesh);
};

// The hooks selected with the title; a fatal error before any are selected.
const WORLD_TITLE_HOOKS& CurrentWorldHooks();
void SelectWorldHooks(const WORLD_TITLE_HOOKS& hooks);
