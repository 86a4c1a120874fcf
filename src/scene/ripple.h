// The ripple mesh: a swaying tunnel regenerated every frame and drawn as a grid of quads.
#pragma once

#include <cstdint>

enum : int32_t { RIPPLE_MESH_POINTS = 2500 };

struct MeshPoint {
    float x, y, z;
};

extern MeshPoint rippleMesh[RIPPLE_MESH_POINTS];
extern float ripplePhase;

// Rewrites the points of n rings of n points each (n = 50: 49 rings, 2450 points) and moves
// ripplePhase on once per ring. No GL calls. Points that would not fit are not written.
void generateRippleMesh(int32_t n);

// Calls visit for every quad drawRippleMesh draws, in drawing order: k is the index of its
// first point, the others being k + 1, k + n + 1 and k + n. Quads reaching past the storage
// are left out.
void forEachRippleQuad(int32_t n,
                       void (*visit)(int32_t k, int32_t i, int32_t j, int32_t n, void* user),
                       void* user);

// Draws the grid read in rows of n with the caller's texture, colour and blending.
void drawRippleMesh(int32_t n);
void drawMeshQuad(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3,
                  float z3, float x4, float y4, float z4, float i, float j, float n);
