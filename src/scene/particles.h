// The swarm of glowing line trails in front of the scene.
#pragma once

#include <cstdint>

enum : int32_t { MAX_PARTICLES = 1500 };

class LineParticleSystem {
public:
    virtual ~LineParticleSystem();
    // Initialises particles 0 .. count - 2 with fresh random speeds and radii.
    void init(int32_t count);
    // Advances and draws particles 0 .. particleCount - 2, segmentCount - 1 vertices each.
    void draw(int32_t particleCount, int32_t segmentCount);

    float angleA[MAX_PARTICLES];
    float angleB[MAX_PARTICLES];
    float speedA[MAX_PARTICLES];
    float speedB[MAX_PARTICLES];
    float radius[MAX_PARTICLES];
};

extern LineParticleSystem lineParticles;

float randomDecimal(float low, float high, int32_t decimals);
