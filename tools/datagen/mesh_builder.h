#pragma once
// Builds textured triangle meshes for model banks: vertices with a position,
// a normal and one texture-coordinate pair, triangles grouped by material,
// and the entity record that holds them (groups, bounds, a stored polygon
// tree with one root leaf holding every triangle).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "corvane/foundation/matrix.h"
#include "corvane/foundation/vector.h"
#include "tools/file_writer/model_bank_writer.h"

// Vector helpers for the generator's geometry.
VECTOR3 Add3(const VECTOR3& a, const VECTOR3& b);
VECTOR3 Sub3(const VECTOR3& a, const VECTOR3& b);
VECTOR3 Scale3(const VECTOR3& a, float s);
VECTOR3 Cross3(const VECTOR3& a, const VECTOR3& b);
float Dot3(const VECTOR3& a, const VECTOR3& b);
float Length3(const VECTOR3& a);
VECTOR3 Unit3(const VECTOR3& a);
// p as a row vector through the rows of m (translation in row 3).
VECTOR3 TransformPoint(const MATRIX& m, const VECTOR3& p);
VECTOR3 TransformDirection(const MATRIX& m, const VECTOR3& d);

// Entity flag word of the meshes written here: position, normal, one
// texture-coordinate pair (32 bytes a vertex).
constexpr uint32_t kTexturedMeshFlags = 0x111;

struct BUILT_VERTEX {
  VECTOR3 position;
  VECTOR3 normal;
  float u = 0.0f, v = 0.0f;
};

class MESH_BUILDER {
 public:
  // Adds a vertex and returns its index.
  uint16_t AddVertex(const BUILT_VERTEX& vertex);
  void AddTriangle(uint32_t material, uint16_t a, uint16_t b, uint16_t c);
  // A flat-shaded triangle or quad with texture coordinates per corner; the
  // corners run so that (b - a) x (c - a) points out of the front face.
  void AddFlatTriangle(uint32_t material, const VECTOR3 p[3], const float uv[3][2]);
  void AddFlatQuad(uint32_t material, const VECTOR3& a, const VECTOR3& b, const VECTOR3& c, const VECTOR3& d,
                   float u_repeat = 1.0f, float v_repeat = 1.0f);
  // A box, a prism (sides around an axis, capped) and a cone, all flat shaded.
  void AddBox(uint32_t material, const MATRIX& placement, const VECTOR3& half_size);
  void AddPrism(uint32_t material, const VECTOR3& base, const VECTOR3& top, float base_radius, float top_radius,
                int sides, bool caps);
  // A lumpy rock around the centre: a sphere of rings x segments pushed in
  // and out by the seed, without the faces of its flat underside (they lie
  // on the ground, where nobody sees them); a cap keeps only its upper
  // rings, down to a little below its middle (the rest lies inside what it
  // caps).
  enum class LUMP_PART { kWhole, kCap };
  void AddLump(uint32_t material, const VECTOR3& centre, const VECTOR3& radii, uint32_t seed,
               LUMP_PART part = LUMP_PART::kWhole);

  size_t VertexCount() const { return vertices_.size(); }
  size_t TriangleCount() const;
  bool Empty() const { return vertices_.empty(); }
  const std::vector<BUILT_VERTEX>& Vertices() const { return vertices_; }
  const std::map<uint32_t, std::vector<uint16_t>>& Triangles() const { return triangles_; }

  // Fills a mesh entity (type 0) with the data: vertex bytes, indices and
  // one triangle-list group per material, bounds, centre and radius, and
  // when with_tree, the stored polygon tree (one root leaf).
  void FillEntity(BANK_ENTITY& entity, bool with_tree) const;

 private:
  std::vector<BUILT_VERTEX> vertices_;
  std::map<uint32_t, std::vector<uint16_t>> triangles_;  // by bank-relative material
};
