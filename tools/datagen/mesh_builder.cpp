/*
 * Collects vertices in one list and triangle indices in per-material lists, then packs both into a
 * bank entity. Every shape helper ends in AddVertex and AddTriangle and gives each face its own
 * vertices carrying that face's normal, so shading stays flat and faces share no corners. Indices
 * are 16-bit: AddVertex refuses a 65536th vertex, and FillEntity cuts each material's list into
 * groups of at most 65535 indices. FillEntity only reads the builder, so it belongs after every
 * shape has been added and may be called more than once.
 */
#include "tools/datagen/mesh_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

VECTOR3 Add3(const VECTOR3& a, const VECTOR3& b) { return VECTOR3(a.x + b.x, a.y + b.y, a.z + b.z); }
VECTOR3 Sub3(const VECTOR3& a, const VECTOR3& b) { return VECTOR3(a.x - b.x, a.y - b.y, a.z - b.z); }
VECTOR3 Scale3(const VECTOR3& a, float s) { return VECTOR3(a.x * s, a.y * s, a.z * s); }
VECTOR3 Cross3(const VECTOR3& a, const VECTOR3& b) {
  return VECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float Dot3(const VECTOR3& a, const VECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length3(const VECTOR3& a) { return std::sqrt(Dot3(a, a)); }
// A zero-length vector yields +y instead of dividing by zero, so a degenerate triangle gets an
// upward normal.
VECTOR3 Unit3(const VECTOR3& a) {
  const float length = Length3(a);
  return length > 0.0f ? Scale3(a, 1.0f / length) : VECTOR3(0.0f, 1.0f, 0.0f);
}
VECTOR3 TransformPoint(const MATRIX& m, const VECTOR3& p) {
  return VECTOR3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                 p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                 p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}
// Same rows as TransformPoint without row 3, so a placement's offset never moves a direction.
VECTOR3 TransformDirection(const MATRIX& m, const VECTOR3& d) {
  return VECTOR3(d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0],
                 d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
                 d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2]);
}

uint16_t MESH_BUILDER::AddVertex(const BUILT_VERTEX& vertex) {
  // Checked before the push, so indices run 0 to 65534 and a failed call leaves the builder
  // unchanged.
  if (vertices_.size() >= 65535) throw std::runtime_error("mesh has more than 65535 vertices");
  vertices_.push_back(vertex);
  return static_cast<uint16_t>(vertices_.size() - 1);
}

void MESH_BUILDER::AddTriangle(uint32_t material, uint16_t a, uint16_t b, uint16_t c) {
  // The map creates a material's list on first use and keeps materials in ascending order for
  // FillEntity.
  auto& list = triangles_[material];
  list.push_back(a);
  list.push_back(b);
  list.push_back(c);
}

size_t MESH_BUILDER::TriangleCount() const {
  size_t count = 0;
  // Each list holds three indices per triangle.
  for (const auto& entry : triangles_) count += entry.second.size() / 3;
  return count;
}

void MESH_BUILDER::AddFlatTriangle(uint32_t material, const VECTOR3 p[3], const float uv[3][2]) {
  // One normal from the corner order, shared by all three new vertices.
  const VECTOR3 normal = Unit3(Cross3(Sub3(p[1], p[0]), Sub3(p[2], p[0])));
  uint16_t index[3];
  for (int i = 0; i < 3; ++i) index[i] = AddVertex({p[i], normal, uv[i][0], uv[i][1]});
  // Front faces are stored in the order whose (b - a) x (c - a) points out
  // of the face: clockwise as seen on screen, which the device keeps.
  AddTriangle(material, index[0], index[1], index[2]);
}

void MESH_BUILDER::AddFlatQuad(uint32_t material, const VECTOR3& a, const VECTOR3& b, const VECTOR3& c,
                               const VECTOR3& d, float u_repeat, float v_repeat) {
  // The normal comes from a, b and d, and the quad is split along a-c, so it is flat only if all
  // four corners lie in a plane. The picture repeats u_repeat times from a to b and v_repeat times
  // from d to a.
  const VECTOR3 normal = Unit3(Cross3(Sub3(b, a), Sub3(d, a)));
  const uint16_t ia = AddVertex({a, normal, 0.0f, v_repeat});
  const uint16_t ib = AddVertex({b, normal, u_repeat, v_repeat});
  const uint16_t ic = AddVertex({c, normal, u_repeat, 0.0f});
  const uint16_t id = AddVertex({d, normal, 0.0f, 0.0f});
  AddTriangle(material, ia, ib, ic);
  AddTriangle(material, ia, ic, id);
}

void MESH_BUILDER::AddBox(uint32_t material, const MATRIX& placement, const VECTOR3& h) {
  VECTOR3 corner[8];
  for (int i = 0; i < 8; ++i) {
    // Bit 0 picks the sign of x, bit 1 of y, bit 2 of z: corner 5 is (+x, -y, +z), so {1, 3, 7, 5}
    // is the +x face, and its (b - a) x (d - a) points along +x.
    const VECTOR3 local((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
    corner[i] = TransformPoint(placement, local);
  }
  // Each face counter-clockwise seen from outside.
  static const int kFaces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
  for (const auto& f : kFaces) AddFlatQuad(material, corner[f[0]], corner[f[1]], corner[f[2]], corner[f[3]]);
}

void MESH_BUILDER::AddPrism(uint32_t material, const VECTOR3& base, const VECTOR3& top, float base_radius,
                            float top_radius, int sides, bool caps) {
  const VECTOR3 axis = Unit3(Sub3(top, base));
  // The helper is kept away from the axis so their cross product never nears zero; e1, e2 and axis
  // then form a right-handed frame around the prism.
  const VECTOR3 helper = std::fabs(axis.y) < 0.9f ? VECTOR3(0, 1, 0) : VECTOR3(1, 0, 0);
  const VECTOR3 e1 = Unit3(Cross3(helper, axis));
  const VECTOR3 e2 = Cross3(axis, e1);
  auto ring = [&](const VECTOR3& centre, float radius, int i) {
    // i == sides gives 2 pi, the same point as i == 0 up to rounding, so the last side closes the
    // ring.
    const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(sides);
    return Add3(centre, Add3(Scale3(e1, radius * std::cos(angle)), Scale3(e2, radius * std::sin(angle))));
  };
  for (int i = 0; i < sides; ++i) {
    const VECTOR3 b0 = ring(base, base_radius, i), b1 = ring(base, base_radius, i + 1);
    const VECTOR3 t0 = ring(top, top_radius, i), t1 = ring(top, top_radius, i + 1);
    const float u0 = static_cast<float>(i) / sides, u1 = static_cast<float>(i + 1) / sides;
    // A zero or negative top radius makes a cone: each side is one triangle up to the apex.
    if (top_radius <= 0.0f) {
      const VECTOR3 p[3] = {b0, b1, top};
      const float uv[3][2] = {{u0, 1.0f}, {u1, 1.0f}, {(u0 + u1) * 0.5f, 0.0f}};
      AddFlatTriangle(material, p, uv);
    } else {
      AddFlatQuad(material, b0, b1, t1, t0, u1 - u0, 1.0f);
    }
    if (caps) {
      // The bottom fan runs b1 before b0, the reverse of the top, so it faces away from the top;
      // both caps reuse one texture layout.
      const VECTOR3 bottom[3] = {base, b1, b0};
      const float uv[3][2] = {{0.5f, 0.5f}, {u1, 0.0f}, {u0, 0.0f}};
      AddFlatTriangle(material, bottom, uv);
      if (top_radius > 0.0f) {
        const VECTOR3 cap[3] = {top, t0, t1};
        AddFlatTriangle(material, cap, uv);
      }
    }
  }
}

void MESH_BUILDER::AddLump(uint32_t material, const VECTOR3& centre, const VECTOR3& radii, uint32_t seed,
                           LUMP_PART part) {
  // Ring 0 is the top pole and ring 5 the bottom pole, with 8 points around each ring between.
  const int rings = 5, segments = 8;
  // The bottom ring's fan lies flat on the underside; a cap stops after the
  // ring just below its middle.
  const int drawn_rings = part == LUMP_PART::kCap ? 3 : rings - 1;
  auto hash = [seed](uint32_t salt) {
    // The same seed and salt always give the same value, from 0 to 0.999 in steps of 0.001: a
    // remainder of 250 gives 0.25.
    uint32_t h = seed * 2654435761u ^ salt * 0x9E3779B1u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h % 1000) / 1000.0f;
  };
  auto bump = [&](int ring, int segment) {
    // The radius factor lies between 0.74 and 1.2395; segment % segments makes segment 8 read the
    // bump of segment 0, so each ring closes without a seam.
    return 0.74f + 0.5f * hash(static_cast<uint32_t>(ring * 97 + (segment % segments) * 13));
  };
  // Two faces split off the stone, flat, where it cracked; and a flat
  // underside, where it lies on the ground.
  const VECTOR3 cuts[2] = {Unit3(VECTOR3(hash(1u) - 0.5f, 0.3f + 0.4f * hash(2u), hash(3u) - 0.5f)),
                           Unit3(VECTOR3(hash(4u) - 0.5f, -0.2f + 0.4f * hash(5u), hash(6u) - 0.5f))};
  // Each cut plane lies 0.62 to 0.77 from the centre, inside the smallest bump of 0.74, so both
  // cuts can flatten the surface.
  const float cut_depth[2] = {0.62f + 0.15f * hash(7u), 0.68f + 0.15f * hash(8u)};
  auto point = [&](int ring, int segment) {
    const float polar = 3.14159265f * static_cast<float>(ring) / rings;
    const float azimuth = 6.2831853f * static_cast<float>(segment) / segments;
    // Poles keep radius 1 so that every segment of ring 0 and ring 5 meets at one point.
    const float k = (ring == 0 || ring == rings) ? 1.0f : bump(ring, segment);
    VECTOR3 local(k * std::sin(polar) * std::cos(azimuth), k * std::cos(polar), k * std::sin(polar) * std::sin(azimuth));
    for (int c = 0; c < 2; ++c) {
      const float beyond = Dot3(local, cuts[c]) - cut_depth[c];
      // With a unit cut normal, subtracting the excess along it puts the point exactly on the cut
      // plane.
      if (beyond > 0.0f) local = Sub3(local, Scale3(cuts[c], beyond));
    }
    // Ring 4 sits at polar 144 degrees, so its y is at most 0.74 times -0.809, about -0.60, which
    // is raised to -0.55: the whole lower ring flattens into the underside the fan would cover.
    local.y = std::max(local.y, -0.55f);
    // Radii stretch the unit shape only after the cuts and the floor, so both scale with it.
    return Add3(centre, VECTOR3(radii.x * local.x, radii.y * local.y, radii.z * local.z));
  };
  for (int r = 0; r < drawn_rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      const VECTOR3 a = point(r, s), b = point(r, s + 1), c = point(r + 1, s + 1), d = point(r + 1, s);
      // The picture across each facet, turned per facet so the grain varies.
      const float turn = static_cast<float>((r * segments + s) % 3) / 3.0f;
      const float uv[3][2] = {{turn, 0}, {turn + 0.6f, 0.1f}, {turn + 0.5f, 0.7f}};
      // (a, b, c) and (a, c, d) face outward; at the poles one of them is
      // degenerate and left out.
      if (r != 0) {
        const VECTOR3 t1[3] = {a, b, c};
        AddFlatTriangle(material, t1, uv);
      }
      if (r != rings - 1) {
        const VECTOR3 t2[3] = {a, c, d};
        AddFlatTriangle(material, t2, uv);
      }
    }
  }
}

namespace {
// Bytes go out lowest first whatever the host's byte order.
void PutF32(BANK_BYTES& bytes, float value) {
  uint32_t word;
  std::memcpy(&word, &value, 4);
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
}
}  // namespace

void MESH_BUILDER::FillEntity(BANK_ENTITY& entity, bool with_tree) const {
  entity.type = 0;
  // The flag bits are added with an OR, so any other bits the caller has set stay.
  entity.flags |= kTexturedMeshFlags;
  entity.vertex_count = static_cast<int32_t>(vertices_.size());
  entity.vertex_data.clear();
  // The bounds start inverted and shrink to the vertices; an empty mesh falls back to a zero box
  // at the origin.
  VECTOR3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
  for (const BUILT_VERTEX& v : vertices_) {
    PutF32(entity.vertex_data, v.position.x);
    PutF32(entity.vertex_data, v.position.y);
    PutF32(entity.vertex_data, v.position.z);
    PutF32(entity.vertex_data, v.normal.x);
    PutF32(entity.vertex_data, v.normal.y);
    PutF32(entity.vertex_data, v.normal.z);
    PutF32(entity.vertex_data, v.u);
    PutF32(entity.vertex_data, v.v);
    lo = VECTOR3(std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z));
    hi = VECTOR3(std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z));
  }
  if (vertices_.empty()) lo = hi = VECTOR3();
  entity.indices.clear();
  entity.groups.clear();
  for (const auto& [material, list] : triangles_) {
    // 65535 is a multiple of 3, so each group holds whole triangles and its count fits uint16:
    // 70000 indices become groups of 65535 and 4465.
    for (size_t start = 0; start < list.size(); start += 65535 - 65535 % 3) {
      const size_t count = std::min<size_t>(list.size() - start, 65535 - 65535 % 3);
      BANK_MESH_GROUP group;
      group.primitive = 0;
      group.index_count = static_cast<uint16_t>(count);
      group.material = material;
      entity.groups.push_back(group);
      entity.indices.insert(entity.indices.end(), list.begin() + start, list.begin() + start + count);
    }
  }
  entity.SetBox(lo, hi);
  // Half the box diagonal, measured from its middle, gives a sphere that holds the whole box.
  entity.centre = Scale3(Add3(lo, hi), 0.5f);
  entity.radius = Length3(Sub3(hi, lo)) * 0.5f;
  // The tree is cleared even without with_tree, so a reused entity keeps no old tree.
  entity.tree = BANK_TREE();
  if (!with_tree) return;
  // The tree stores polygon numbers and materials as 16-bit values.
  if (TriangleCount() > 65535) throw std::runtime_error("polygon tree holds at most 65535 polygons");
  BANK_TREE& tree = entity.tree;
  for (const BUILT_VERTEX& v : vertices_) tree.vertices.push_back(v.position);
  BANK_TREE_NODE root;
  root.min = lo;
  root.max = hi;
  for (const auto& [material, list] : triangles_) {
    for (size_t i = 0; i + 2 < list.size(); i += 3) {
      BANK_TREE_POLYGON polygon;
      polygon.vertices = {list[i], list[i + 1], list[i + 2]};
      polygon.material = static_cast<uint16_t>(material);
      // The single root leaf lists every polygon by its place in tree.polygons, in material order.
      root.polygons.push_back(static_cast<uint16_t>(tree.polygons.size()));
      tree.polygons.push_back(polygon);
    }
  }
  tree.nodes.push_back(root);
}
