// Line particles. Drawing arrives with the image readers.
#include "scene/particles.h"

LineParticleSystem lineParticles;

LineParticleSystem::~LineParticleSystem() {}

void LineParticleSystem::init(int32_t) {}

void LineParticleSystem::draw(int32_t, int32_t) {}
