#pragma once
// The snowboard title's ground fit of the track lines.
class MeshGeom;
class Spline;

// Every point moves onto the surface below it within 1000 units, even when a
// surface above is nearer; only a point with nothing below looks up, and then
// takes whatever it hits within 1000 units. A point no ray hits stays.
void PellorinDropToGround(Spline& spline, const MeshGeom& mesh);
