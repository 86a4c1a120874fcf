// Line particles: random speeds from the scene's own generator, comet-tail trails drawn
// as additive line strips.
#include "scene/particles.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>

LineParticleSystem lineParticles;

namespace {
// Starts at 1 and is shared by every draw, so the order of randomDecimal calls fixes every
// particle's values.
uint32_t randomState = 1;
}

int32_t nextSceneRandom() {
    // Unsigned arithmetic wraps modulo 2^32; from state 1 the new state is 2745024, whose bits
    // 16..30 give 41.
    randomState = randomState * 214013u + 2531011u;
    return int32_t((randomState >> 16) & 0x7FFF);
}

uint32_t sceneRandomState() {
    return randomState;
}

void setSceneRandomState(uint32_t state) {
    randomState = state;
}

// Truncates toward zero into 32 bits, saturating where the value does not fit.
static int64_t truncateToInt32(double value) {
    // NaN is the only value unequal to itself; it maps to 0.
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    // In range, the cast truncates toward zero: 2.7 gives 2, -2.7 gives -2.
    return int64_t(int32_t(value));
}

// Not uniform: the offset is the product of two draws modulo the span.
float randomDecimal(float low, float high, int32_t decimals) {
    const double scale = std::pow(10.0, double(decimals));
    int64_t lowScaled = truncateToInt32(double(low) * scale);
    int64_t highScaled = truncateToInt32(double(high) * scale);
    if (decimals > 5) decimals = 5;
    if (lowScaled > highScaled) {
        const int64_t swap = lowScaled;
        lowScaled = highScaled;
        highScaled = swap;
    }
    const int64_t span = highScaled - lowScaled;
    // A span of 2 or less, such as low equal to high, yields 0.
    if (span <= 2) return 0.0f;
    const int64_t r1 = nextSceneRandom();
    const int64_t r2 = nextSceneRandom();
    // Offsets run 1 .. span, so low never comes back but high can. For (1, 100, 2): scaled 100 and
    // 10000, span 9900, results 1.01 .. 100.00. Draws are at most 32767, so the product fits in 64
    // bits.
    const int64_t value = lowScaled + 1 + (r1 * r2) % span;
    return float(double(value) / std::pow(10.0, double(decimals)));
}

LineParticleSystem::~LineParticleSystem() {}

// Each particle takes six draws, two per randomDecimal call: speeds of 0.000101 .. 0.01 radians a
// frame and radii of about 1 .. 3; angles restart at 0.
void LineParticleSystem::init(int32_t count) {
    if (count <= 1) return;
    if (count > MAX_PARTICLES + 1) count = MAX_PARTICLES + 1;
    for (int32_t k = 0; k < count - 1; ++k) {
        angleA[k] = 0.0f;
        angleB[k] = 0.0f;
        speedA[k] = float(double(randomDecimal(1.0f, 100.0f, 2)) * 0.0001);
        speedB[k] = float(double(randomDecimal(1.0f, 100.0f, 2)) * 0.0001);
        radius[k] = float(double(randomDecimal(100.0f, 300.0f, 2)) * 0.01);
    }
}

int32_t writeTrail(float angle, float speed, float n, TrailPair* trail, int32_t capacity,
                   bool second) {
    const float limit = float(double(angle) - double(n) * double(speed));
    float value = angle;
    int32_t written = 0;
    // Example: angle 1, speed 0.1, n 50 writes 1, 0.9, ... down to just above -4, about 50 values.
    // A speed of 0 writes nothing, since the angle is not above itself.
    while (value > limit && written < capacity) {
        if (second)
            trail[written].b = value;
        else
            trail[written].a = value;
        ++written;
        value = float(double(value) - double(speed));
    }
    return written;
}

void LineParticleSystem::advanceParticle(int32_t k, int32_t segmentCount, TrailPair* trail,
                                         int32_t capacity) {
    // Angles step first, so each trail starts at the new angle and runs back n speeds.
    angleA[k] = float(double(angleA[k]) + double(speedA[k]));
    angleB[k] = float(double(angleB[k]) + double(speedB[k]));
    const float n = float(segmentCount);
    writeTrail(angleA[k], speedA[k], n, trail, capacity, false);
    writeTrail(angleB[k], speedB[k], n, trail, capacity, true);
}

StripVertex stripVertex(float radius, TrailPair pair, int32_t i, float inverseN) {
    const double a = pair.a;
    const double b = pair.b;
    const double cosA = std::cos(a);
    StripVertex v;
    v.x = float(40.0 * radius * cosA * cosA * std::sin(b) * 0.06666667);
    v.y = float(40.0 * std::sin(a) * std::cos(b) * 3.14 * std::sin(b) * 0.06666667);
    v.z = -5.0f;
    v.red = 0.25f;
    // Green fades along the strip: with segmentCount 50, 0.98 at vertex 1 to 0.02 at vertex 49,
    // greenest at the head.
    v.green = float(1.0 - double(i) * double(inverseN));
    v.blue = 0.5f;
    return v;
}

void LineParticleSystem::draw(int32_t particleCount, int32_t segmentCount) {
    if (particleCount <= 1) return;
    if (particleCount > MAX_PARTICLES + 1) particleCount = MAX_PARTICLES + 1;
    // Shared by all particles of this call and never cleared between them; zeroed once so
    // a particle with no speed before any other wrote here reads zeros, not stack garbage.
    TrailPair trail[TRAIL_CAPACITY] = {};
    const float inverseN = 1.0f / float(segmentCount);
    int32_t vertexCount = segmentCount - 1;
    if (vertexCount > TRAIL_CAPACITY) vertexCount = TRAIL_CAPACITY;

    glMatrixMode(GL_MODELVIEW);
    for (int32_t k = 0; k < particleCount - 1; ++k) {
        glColor3f(1.0f, 1.0f, 1.0f);
        glDisable(GL_BLEND);
        glNormal3f(0.0f, 0.0f, -0.5f);
        glTexCoord2f(0.0f, 1.0f);
        advanceParticle(k, segmentCount, trail, TRAIL_CAPACITY);

        glLineWidth(2.3f);
        glLoadIdentity();
        // With the blend function set at start-up, source alpha and one, the strips add onto what
        // lies behind.
        glEnable(GL_BLEND);
        glBegin(GL_LINE_STRIP);
        for (int32_t i = 1; i <= vertexCount; ++i) {
            const StripVertex v = stripVertex(radius[k], trail[i - 1], i, inverseN);
            glColor3f(v.red, v.green, v.blue);
            glVertex3f(v.x, v.y, v.z);
        }
        glEnd();
        glDisable(GL_BLEND);
    }
}
