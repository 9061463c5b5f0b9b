/*
 * Draws a bank as a top-down PNG scaled so its longer side spans 1400 pixels, with a 10-pixel
 * margin. It first finds the x and z extent of every type-0 entity's transformed vertices. It then
 * fills the triangles of entity 0's type-0 children in two passes, ground and track first and
 * everything else over them. Each triangle is coloured by its surface kind and darkened by how
 * steep it is. Last, it draws entity 0's type-1 children, either as polylines from their tracks or
 * as coloured dots.
 */
#include "tools/datagen/course_picture.h"

#include <algorithm>
#include <cmath>

#include "game/world/mesh_geom.h"
#include "tools/datagen/canvas.h"
#include "tools/datagen/course_check.h"
#include "tools/datagen/mesh_builder.h"

void WriteCoursePicture(const MODEL_BANK_WRITER& bank, const std::string& png_path) {
  // An empty bank writes no file at all.
  if (bank.entities.empty()) return;
  // Only x and z are tracked; y plays no part in the picture.
  VECTOR3 lo(1e30f, 0, 1e30f), hi(-1e30f, 0, -1e30f);
  for (const BANK_ENTITY& entity : bank.entities) {
    // The extent covers every type-0 entity in the bank, while drawing covers only entity 0's
    // children.
    if (entity.type != 0) continue;
    const MATRIX placement = EntityPlacement(entity);
    for (const VECTOR3& v : entity.tree.vertices) {
      const VECTOR3 p = TransformPoint(placement, v);
      lo.x = std::min(lo.x, p.x), lo.z = std::min(lo.z, p.z), hi.x = std::max(hi.x, p.x), hi.z = std::max(hi.z, p.z);
    }
  }
  // For an extent of 700 by 2300, scale ≈ 0.609, which gives a 446 by 1420 canvas.
  const float scale = 1400.0f / std::max(hi.x - lo.x, hi.z - lo.z);
  CANVAS canvas(static_cast<int>((hi.x - lo.x) * scale) + 20, static_cast<int>((hi.z - lo.z) * scale) + 20);
  cairo_t* cr = canvas.cr();
  SetColour(cr, {0.1, 0.1, 0.12});
  cairo_paint(cr);
  auto to_screen = [&](const VECTOR3& p, double* x, double* y) {
    *x = 10 + (p.x - lo.x) * scale;
    *y = 10 + (hi.z - p.z) * scale;  // down the page is down the run
  };
  // Draw the ground first, obstacles over it.
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t child : bank.entities[0].children) {
      const BANK_ENTITY& entity = bank.entities[child];
      if (entity.type != 0) continue;
      const MATRIX placement = EntityPlacement(entity);
      const uint8_t object_kind = ObjectKindFromName(entity.name.c_str());
      for (const BANK_TREE_POLYGON& polygon : entity.tree.polygons) {
        const uint8_t kind = SurfaceKindFromMaterial(bank.materials[polygon.material].name.c_str(), object_kind);
        const bool ground = kind == SURFACE_TRACK || kind == SURFACE_GROUND;
        // Pass 0 keeps only track and ground triangles and pass 1 the rest, so obstacles are
        // painted over the ground.
        if ((pass == 0) != ground) continue;
        VECTOR3 p[3];
        for (int k = 0; k < 3; ++k) p[k] = TransformPoint(placement, entity.tree.vertices[polygon.vertices[k]]);
        // Flat triangles get light 1.0 and vertical ones 0.55. Taking fabs of the normal's y makes
        // the winding order irrelevant.
        const VECTOR3 normal = Unit3(Cross3(Sub3(p[1], p[0]), Sub3(p[2], p[0])));
        const double light = 0.55 + 0.45 * std::fabs(normal.y);
        const bool track = bank.materials[polygon.material].name == "SNOWTRACK";
        // Later assignments win: kind-specific colours replace the pale default and the track
        // tint, and SURFACE_GROUND always shows as magenta.
        RGB colour{0.9, 0.93, 1.0};
        if (track) colour = {0.75, 0.85, 1.0};
        if (kind == SURFACE_RAMP) colour = {0.2, 0.4, 1.0};
        if (kind == SURFACE_ROCK) colour = {0.5, 0.5, 0.5};
        if (kind == SURFACE_THIN_OBSTACLE) colour = {0.1, 0.45, 0.25};
        if (kind == SURFACE_LARGE_OBSTACLE) colour = {0.95, 0.5, 0.1};
        if (kind == SURFACE_GROUND) colour = {1.0, 0.0, 1.0};
        SetColour(cr, {colour.r * light, colour.g * light, colour.b * light});
        double x, y;
        to_screen(p[0], &x, &y);
        cairo_move_to(cr, x, y);
        for (int k = 1; k < 3; ++k) {
          to_screen(p[k], &x, &y);
          cairo_line_to(cr, x, y);
        }
        cairo_close_path(cr);
        cairo_fill(cr);
      }
    }
  }
  // Track lines and named points.
  for (int32_t child : bank.entities[0].children) {
    const BANK_ENTITY& entity = bank.entities[child];
    if (entity.type != 1) continue;
    // An entity with three or more tracks is drawn as a path. Key i of track 0 gives x and key i
    // of track 2 gives z, so both tracks are read with track 0's key count.
    if (entity.tracks.size() >= 3) {
      SetColour(cr, entity.name == "TrackCentre" ? RGB{1, 0, 0} : RGB{0.2, 0.2, 0.2});
      cairo_set_line_width(cr, 1.0);
      for (size_t i = 0; i < entity.tracks[0].keys.size(); ++i) {
        double x, y;
        to_screen(VECTOR3(entity.tracks[0].keys[i].value, 0, entity.tracks[2].keys[i].value), &x, &y);
        if (i == 0) cairo_move_to(cr, x, y); else cairo_line_to(cr, x, y);
      }
      cairo_stroke(cr);
      // Paths get no dot.
      continue;
    }
    double x, y;
    to_screen(entity.position, &x, &y);
    RGB colour{1, 1, 0};
    // Names are matched by prefix (find(...) == 0). Yellow is the fallback, and StartPoint gets a
    // larger black dot.
    if (entity.name.find("FLARERED") == 0 || entity.name.find("SLALOML") == 0) colour = {1, 0, 0};
    if (entity.name.find("FLAREBLUE") == 0 || entity.name.find("SLALOMR") == 0) colour = {0, 0, 1};
    if (entity.name.find("PICKUP") == 0) colour = {0, 1, 0};
    if (entity.name == "StartPoint") colour = {0, 0, 0};
    SetColour(cr, colour);
    cairo_arc(cr, x, y, entity.name == "StartPoint" ? 5 : 2.5, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  canvas.WritePng(png_path);
}
