// The swarm of glowing line trails in front of the scene.
#pragma once

#include <cstdint>

enum : int32_t { MAX_PARTICLES = 1500 };
// Trail pairs one draw call can hold; segment counts past it draw a shortened strip.
enum : int32_t { TRAIL_CAPACITY = 2048 };

// One step of a particle's trail: its two angles, radians.
struct TrailPair {
    float a;
    float b;
};

// A vertex of a particle's line strip with its colour.
struct StripVertex {
    float x, y, z;
    float red, green, blue;
};

class LineParticleSystem {
public:
    virtual ~LineParticleSystem();
    // Initialises particles 0 .. count - 2 with fresh random speeds and radii.
    void init(int32_t count);
    // Advances and draws particles 0 .. particleCount - 2, segmentCount - 1 vertices each.
    void draw(int32_t particleCount, int32_t segmentCount);
    // Advances particle k by one frame and writes its trail into pairs 1.. of trail
    // (pair i at trail[i - 1]), at most capacity pairs. Members a speed of 0 would write
    // keep what the previous particle left there.
    void advanceParticle(int32_t k, int32_t segmentCount, TrailPair* trail, int32_t capacity);

    float angleA[MAX_PARTICLES];
    float angleB[MAX_PARTICLES];
    float speedA[MAX_PARTICLES];
    float speedB[MAX_PARTICLES];
    float radius[MAX_PARTICLES];
};

extern LineParticleSystem lineParticles;

float randomDecimal(float low, float high, int32_t decimals);

// The scene's pseudo-random source: state x 214013 + 2531011, draw = bits 16..30 of the
// new state (0 .. 32767). Its state starts at 1 and the program never reseeds it.
int32_t nextSceneRandom();
uint32_t sceneRandomState();
void setSceneRandomState(uint32_t state); // for tests

// Writes angle, angle - speed, ... into member a (second: b) of trail[0 ..] while the value
// stays above angle - n x speed, at most capacity pairs. Returns the pairs written.
int32_t writeTrail(float angle, float speed, float n, TrailPair* trail, int32_t capacity,
                   bool second);

// Vertex i (1-based) of a strip from its trail pair; inverseN = 1 / segmentCount.
StripVertex stripVertex(float radius, TrailPair pair, int32_t i, float inverseN);
