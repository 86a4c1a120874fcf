/*
 * Builds the numbered demo pictures and the background as `Picture` pixel buffers. `pictureRecipe`
 * maps a picture number to a `Recipe`: a size, a PNG kind, and either a scalar field that a
 * `Stops` palette colours, or a direct colour field. `render` samples that field 2 x 2 times per
 * pixel at (u, v) inside the unit square and writes bytes in the layout of the kind. The helpers
 * above it (lattice noise, escape-time fractals, glowing polylines, Voronoi cells) are pure
 * functions of (u, v) and fixed seeds, so every run gives the same pixels.
 */
#include "pictures.h"

#include <cmath>
#include <functional>

#include "synth_math.h"

namespace {

// Components are meant to lie in 0..1 but nothing clamps them here, so `add` and `scale` can go
// past 1. `toByte` clamps only when the pixel is written.
struct Col {
    double r, g, b;
};

Col mix(Col a, Col b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Col scale(Col a, double k) {
    return {a.r * k, a.g * k, a.b * k};
}
Col add(Col a, Col b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
// Splits 0xRRGGBB into three 0..1 channels and ignores bits above 24. For example 0xFF8020 gives
// 1.0, 128/255 ≈ 0.502 and 32/255 ≈ 0.125.
Col hex(uint32_t rgb) {
    return {double(rgb >> 16 & 255) / 255, double(rgb >> 8 & 255) / 255, double(rgb & 255) / 255};
}

// A palette as evenly spaced colour stops, looked up with t in 0..1.
struct Stops {
    std::vector<Col> colours;
    Col at(double t) const {
        // Clamps t, then stretches it over the gaps between stops. With 5 stops, t = 0.6 becomes
        // 2.4, so the result is 40% of the way from colours[2] to colours[3]. At least one colour
        // is required, because size() - 1 is taken unchecked.
        t = clampUnit(t) * double(colours.size() - 1);
        size_t i = size_t(t);
        // Catches t = 1 (index equals the last stop), where colours[i + 1] would run past the end.
        // It also catches single-stop palettes.
        if (i >= colours.size() - 1) return colours.back();
        return mix(colours[i], colours[i + 1], t - double(i));
    }
};

Stops stops(std::initializer_list<uint32_t> list) {
    Stops s;
    for (uint32_t c : list) s.colours.push_back(hex(c));
    return s;
}

// The result stays in [0, 1) for negative inputs too: fract(-0.25) = 0.75. The stripes, wedges and
// tiles below rely on this.
double fract(double x) {
    return x - std::floor(x);
}
double smooth(double e0, double e1, double x) {
    double t = clampUnit((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Hash lattice noise, smoothed; deterministic integer hashing.
double latticeValue(int32_t x, int32_t y, uint32_t seed) {
    // All arithmetic is unsigned 32-bit, so products wrap in a defined way and negative
    // coordinates hash deterministically.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // Only the low 16 bits are kept, scaled so the result covers 0..1 inclusive.
    return double(h & 0xFFFF) / 65535.0;
}

// Value noise with wrap-around period, so tiled noise stays seamless.
double valueNoise(double x, double y, int32_t period, uint32_t seed) {
    // floor rather than truncation, so negative coordinates fall into the cell below instead of
    // sharing cell 0.
    int32_t xi = int32_t(std::floor(x)), yi = int32_t(std::floor(y));
    double fx = x - xi, fy = y - yi;
    // Smoothstep fade on the in-cell offsets, so the interpolated surface has no creases at cell
    // borders.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    auto at = [&](int32_t a, int32_t b) {
        // Double modulo maps any index into 0..period-1, negatives included: with period 4, a = -1
        // gives (-1 + 4) % 4 = 3. The lattice column at x = period therefore equals column 0,
        // which makes the noise tile. period must be positive.
        return latticeValue(((a % period) + period) % period, ((b % period) + period) % period,
                            seed);
    };
    // Bilinear blend of the four wrapped corners: first along x on both rows, then along y.
    double top = at(xi, yi) + (at(xi + 1, yi) - at(xi, yi)) * fx;
    double bottom = at(xi, yi + 1) + (at(xi + 1, yi + 1) - at(xi, yi + 1)) * fx;
    return top + (bottom - top) * fy;
}

// u and v are scaled by the octave's period, so each octave repeats exactly once across the unit
// square and the sum tiles. Octave o has period basePeriod·2^o, weight 0.5^(o+1) and seed + o. For
// 6 octaves from period 4, the periods run 4..128.
double fractalNoise(double u, double v, int32_t octaves, int32_t basePeriod, uint32_t seed) {
    double sum = 0, amp = 0.5, total = 0;
    int32_t period = basePeriod;
    for (int32_t o = 0; o < octaves; o++) {
        sum += amp * valueNoise(u * period, v * period, period, seed + uint32_t(o));
        total += amp;
        amp *= 0.5;
        period *= 2;
    }
    // Dividing by the summed weights (0.984375 for six octaves) keeps the result within 0..1.
    // octaves = 0 would divide by zero.
    return sum / total;
}

// Escape-time fractals; returns a smooth 0..1 value, 1 for points that stay bounded.
enum class Fractal { Mandelbrot, Julia, BurningShip, Cubic };

// For Julia the sample point is the starting z and (cx, cy) is fixed. For the other kinds the
// point becomes c and z starts at 0.
double escape(Fractal kind, double x, double y, double cx, double cy, int32_t maxIter) {
    double zx = x, zy = y;
    if (kind != Fractal::Julia) {
        cx = x;
        cy = y;
        zx = zy = 0;
    }
    for (int32_t i = 0; i < maxIter; i++) {
        double x2 = zx * zx, y2 = zy * zy;
        // Bails out when |z|² > 256, that is |z| > 16. Subtracting the log term divided by ln 2
        // turns the integer count into a continuous one, which avoids banding. The result is
        // normalised by maxIter and clamped.
        if (x2 + y2 > 256.0) {
            double smoothIter = i + 1 - logApprox(logApprox(x2 + y2) * 0.5) / 0.6931471805599453;
            return clampUnit(smoothIter / maxIter);
        }
        // Burning Ship folds z into the first quadrant before squaring. Only the cross term
        // changes, because x2 - y2 is unaffected by sign.
        if (kind == Fractal::BurningShip) {
            double ax = std::fabs(zx), ay = std::fabs(zy);
            zy = 2 * ax * ay + cy;
            zx = x2 - y2 + cx;
        } else if (kind == Fractal::Cubic) {
            // Real part of z³ + c is x³ − 3xy² and imaginary part is 3x²y − y³. nx holds the new
            // real part because zx is still needed for zy.
            double nx = zx * (x2 - 3 * y2) + cx;
            zy = zy * (3 * x2 - y2) + cy;
            zx = nx;
        } else {
            // z² + c. zy is updated first because it needs the old zx; zx then uses the squares
            // already taken.
            zy = 2 * zx * zy + cy;
            zx = x2 - y2 + cx;
        }
    }
    // Points that never escape get exactly 1, which `fractalView` treats as the inside.
    return 1.0;
}

// A fractal view: centre, half-width, and (for Julia) the constant.
std::function<double(double, double)> fractalView(Fractal kind, double centreX, double centreY,
                                                  double halfWidth, double cx, double cy,
                                                  int32_t maxIter, double contrast) {
    // Captures all parameters by value. u and v map to centre ± halfWidth on both axes, giving a
    // square view. The inside (t = 1) maps to 0, the darkest stop; everything else gets
    // sqrt(t·contrast), which lifts early escapes. For example t = 0.05 with contrast 3 gives
    // sqrt(0.15) ≈ 0.387.
    return [=](double u, double v) {
        double t = escape(kind, centreX + (u * 2 - 1) * halfWidth,
                          centreY + (v * 2 - 1) * halfWidth, cx, cy, maxIter);
        return t >= 1.0 ? 0.0 : std::sqrt(clampUnit(t * contrast));
    };
}

// The first and last stops are the same colour, so the wheel has no seam where `fract` wraps:
// hue(1.3) equals hue(0.3).
Col hue(double h) {
    static const Stops wheel =
        stops({0xFF3030, 0xFFD030, 0x30FF60, 0x30C0FF, 0x6040FF, 0xFF40C0, 0xFF3030});
    return wheel.at(fract(h));
}

double distanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
    double dx = bx - ax, dy = by - ay;
    // Projects p onto the segment and clamps the parameter, so points beyond either end measure to
    // that endpoint. A zero-length segment would divide by zero.
    double t = clampUnit(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
    double ex = px - ax - t * dx, ey = py - ay - t * dy;
    return std::sqrt(ex * ex + ey * ey);
}

// A closed curve as a polyline of `steps` segments, with each segment's bounding box.
struct Polyline {
    std::vector<double> xs, ys;
    std::vector<double> minX, maxX, minY, maxY;
};

// Samples the curve at steps + 1 parameters t = 0/steps .. steps/steps. The box vectors get one
// entry per segment i → i + 1. The polyline closes only if curve(1) lands on curve(0).
Polyline tracePolyline(const std::function<void(double, double&, double&)>& curve, int32_t steps) {
    Polyline line;
    for (int32_t i = 0; i <= steps; i++) {
        double x, y;
        curve(double(i) / steps, x, y);
        line.xs.push_back(x);
        line.ys.push_back(y);
        if (i > 0) {
            double px = line.xs[size_t(i) - 1], py = line.ys[size_t(i) - 1];
            line.minX.push_back(px < x ? px : x);
            line.maxX.push_back(px < x ? x : px);
            line.minY.push_back(py < y ? py : y);
            line.maxY.push_back(py < y ? y : py);
        }
    }
    return line;
}

// Glow of a polyline: brightness falls off with the distance to it.
double curveGlow(double u, double v, const Polyline& line, double width) {
    // Starts huge so the bounding-box test never skips the first segment. After that, best only
    // shrinks and the test prunes more.
    double best = 1e9;
    for (size_t i = 0; i + 1 < line.xs.size(); i++) {
        // Skip segments whose bounding box is already farther than the best distance.
        if (u < line.minX[i] - best || u > line.maxX[i] + best || v < line.minY[i] - best ||
            v > line.maxY[i] + best)
            continue;
        double d = distanceToSegment(u, v, line.xs[i], line.ys[i], line.xs[i + 1], line.ys[i + 1]);
        if (d < best) best = d;
    }
    // width / (best + width) is 1 on the curve and 0.5 one width away, where the glow becomes
    // 0.425. The ·1.15 − 0.15 shift reaches 0 at about 6.67 widths, so the glow ends there instead
    // of fading forever.
    return clampUnit(width / (best + width) * 1.15 - 0.15);
}

// Voronoi: distance to nearest and second-nearest of seeded points, and the nearest's id.
void voronoi(double u, double v, int32_t count, uint32_t seed, double& d1, double& d2,
             int32_t& id) {
    // Reseeding on every call redraws the same `count` points in the same order, so every sample
    // sees the same cells. The price is count draws per sample.
    Rng rng{seed};
    d1 = d2 = 1e9;
    id = 0;
    for (int32_t i = 0; i < count; i++) {
        double sx = (randomSigned(rng) + 1) / 2, sy = (randomSigned(rng) + 1) / 2;
        // Wrap so cells tile.
        double dx = std::fabs(u - sx), dy = std::fabs(v - sy);
        // Shortest distance on a torus, per axis, valid for points inside 0..1. For example u =
        // 0.05 and sx = 0.95 give 0.9, which is cut to 0.1. This makes the cells tile.
        dx = std::fmin(dx, 1 - dx);
        dy = std::fmin(dy, 1 - dy);
        double d = std::sqrt(dx * dx + dy * dy);
        // Keeps the two smallest distances. The strict `<` keeps the earlier index on ties.
        if (d < d1) {
            d2 = d1;
            d1 = d;
            id = i;
        } else if (d < d2) {
            d2 = d;
        }
    }
}

// The two builders below set exactly one of scalar and colour. `render` checks colour first.
struct Recipe {
    int32_t size;
    PngKind kind;
    std::function<double(double, double)> scalar; // mapped through palette
    // Colours the scalar field. For the Palette kind it also supplies the 256-entry PNG palette,
    // so that kind needs a scalar recipe; every Palette case below uses one.
    Stops palette;
    std::function<Col(double, double)> colour; // used instead when set
};

// Builds a scalar recipe with no colour function.
Recipe scalarRecipe(int32_t size, PngKind kind, std::function<double(double, double)> f, Stops p) {
    return Recipe{size, kind, std::move(f), std::move(p), nullptr};
}
// Builds a colour recipe with an empty palette. Each caller here pairs it with Rgb or Rgba, where
// the palette is never read.
Recipe colourRecipe(int32_t size, PngKind kind, std::function<Col(double, double)> f) {
    return Recipe{size, kind, nullptr, Stops{}, std::move(f)};
}

const Stops FIRE = stops({0x000000, 0x400008, 0xA01800, 0xF06000, 0xFFC040, 0xFFFFE0});
const Stops ICE = stops({0x000010, 0x002060, 0x1060C0, 0x60C0FF, 0xE0F8FF});
const Stops TOXIC = stops({0x000000, 0x103000, 0x40A000, 0xC0FF40, 0xFFFFFF});
const Stops VIOLET = stops({0x080010, 0x401070, 0xA030C0, 0xFF80E0, 0xFFF0FF});
const Stops SUNSET = stops({0x100020, 0x602060, 0xE04050, 0xFF9030, 0xFFE080});
const Stops OCEAN = stops({0x001018, 0x004050, 0x00A0A0, 0x80FFD0, 0xFFFFFF});
const Stops GOLD = stops({0x100800, 0x604000, 0xC09020, 0xFFE070, 0xFFFFF0});
const Stops GREYS = stops({0x000000, 0xFFFFFF});
const Stops RAINBOW = stops({0x200000, 0xFF2020, 0xFFC020, 0x40FF40, 0x2080FF, 0xA040FF, 0x200020});

// Any number not handled by a case (0, negatives, 42 and above) falls through to the default
// picture.
Recipe pictureRecipe(int32_t number) {
    switch (number) {
    case 1:
        // Mandelbrot set centred at (−0.6, 0) with half-width 1.5 and 96 iterations, coloured
        // through FIRE.
        return scalarRecipe(256, PngKind::Palette,
                            fractalView(Fractal::Mandelbrot, -0.6, 0, 1.5, 0, 0, 96, 3.0), FIRE);
    case 2:
        return scalarRecipe(256, PngKind::Rgb,
                            fractalView(Fractal::Julia, 0, 0, 1.5, -0.8, 0.156, 128, 2.5), ICE);
    case 3:
        return colourRecipe(256, PngKind::Rgb, [](double u, double v) {
            // Plasma: four waves summed, then mapped onto the hue wheel.
            double p = sinTurns(u * 2) + sinTurns(v * 3 + 0.2) + sinTurns((u + v) * 2.5) +
                       sinTurns(std::sqrt((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5)) * 5);
            return hue(p * 0.125 + 0.5);
        });
    case 4:
        return scalarRecipe(
            128, PngKind::Grey,
            [](double u, double v) {
                // Interference of two sets of concentric rings around (0.3, 0.4) and (0.7, 0.6).
                double d1 = std::sqrt((u - 0.3) * (u - 0.3) + (v - 0.4) * (v - 0.4));
                double d2 = std::sqrt((u - 0.7) * (u - 0.7) + (v - 0.6) * (v - 0.6));
                return 0.5 + 0.25 * (sinTurns(d1 * 14) + sinTurns(d2 * 14));
            },
            GREYS);
    case 5:
        return colourRecipe(128, PngKind::Rgb, [](double u, double v) {
            // Truchet tiles on an 8 x 8 grid. A per-cell hash mirrors fx, choosing which diagonal
            // the two quarter-circle arcs (radius 0.5, centred on opposite corners) follow.
            int32_t cx = int32_t(u * 8), cy = int32_t(v * 8);
            double fx = u * 8 - cx, fy = v * 8 - cy;
            if (latticeValue(cx, cy, 5) > 0.5) fx = 1 - fx;
            double a = std::fabs(std::sqrt(fx * fx + fy * fy) - 0.5);
            double b = std::fabs(std::sqrt((1 - fx) * (1 - fx) + (1 - fy) * (1 - fy)) - 0.5);
            // Full line colour within 0.06 of the nearer arc, fading out by 0.12.
            double line = smooth(0.12, 0.06, std::fmin(a, b));
            return mix(mix(hex(0x102040), hex(0x204080), v), hex(0xFFD060), line);
        });
    case 6:
        return colourRecipe(256, PngKind::Rgba, [](double u, double v) {
            double x = u - 0.5, y = v - 0.5;
            double r = std::sqrt(x * x + y * y);
            // Star outline: the edge radius swings ±0.08 around 0.22 with five lobes. The ±0.01
            // smoothstep antialiases the edge, and the ring term is added on top.
            double a = angleTurns(y, x);
            double star = 0.22 + 0.08 * cosTurns(a * 5);
            Col c = mix(hex(0x200840), hex(0x1060A0), v);
            c = mix(c, hex(0xFFF080), smooth(star + 0.01, star - 0.01, r));
            c = add(c, scale(hex(0x40A0FF), 0.5 * (0.5 + 0.5 * sinTurns(r * 10))));
            return c;
        });
    case 7:
        return scalarRecipe(
            256, PngKind::Palette,
            [](double u, double v) {
                // XOR pattern. Because u·256 truncates to the pixel column, all four subsamples of
                // a pixel share one value, so no blending occurs.
                int32_t x = int32_t(u * 256), y = int32_t(v * 256);
                return double((x ^ y) & 255) / 255.0;
            },
            VIOLET);
    case 8:
        return colourRecipe(256, PngKind::Rgb, [](double u, double v) {
            double d1, d2;
            int32_t id;
            // 14 wrapped Voronoi cells from seed 8. Each cell gets a hue from its id and is
            // brightest at its seed point.
            voronoi(u, v, 14, 8, d1, d2, id);
            Col c = scale(hue(id * 0.137), 0.4 + 0.6 * (1 - clampUnit(d1 * 4)));
            // Darkens a thin border where d2 − d1 < 0.02, that is near the boundary between the
            // two nearest cells.
            return mix(c, hex(0x000000), smooth(0.02, 0.0, d2 - d1));
        });
    case 9:
        return colourRecipe(128, PngKind::Rgba, [](double u, double v) {
            double x = u - 0.5, y = v - 0.5;
            double r = std::sqrt(x * x + y * y);
            double a = angleTurns(y, x);
            // Four spiral arms. The smoothstep keeps them fully bright inside r = 0.1 and gone
            // beyond r = 0.5.
            double arms = 0.5 + 0.5 * sinTurns(a * 4 + r * 6);
            return mix(hex(0x001020), hex(0x40FFC0), arms * smooth(0.5, 0.1, r));
        });
    case 10:
        return scalarRecipe(
            128, PngKind::Palette,
            [](double u, double v) {
                // Sierpinski triangle: a pixel is lit when x and y share no set bit. Lit cells get
                // a vertical ramp; the rest get a faint horizontal one.
                int32_t x = int32_t(u * 128), y = int32_t(v * 128);
                return (x & y) == 0 ? 0.3 + 0.7 * v : 0.1 * u;
            },
            SUNSET);
    // Six octaves of tiling noise from period 4, pushed through smooth(0.3, 0.8) for cloud-like
    // contrast.
    case 11:
        return scalarRecipe(
            256, PngKind::Grey,
            [](double u, double v) { return smooth(0.3, 0.8, fractalNoise(u, v, 6, 4, 11)); },
            GREYS);
    case 12:
        return colourRecipe(256, PngKind::Rgb, [](double u, double v) {
            // Deep Mandelbrot zoom (half-width 0.012, 400 iterations). The view is built inside
            // each sample call, and OCEAN colours it directly because the kind is Rgb.
            double t = fractalView(Fractal::Mandelbrot, -0.743643887, 0.131825904, 0.012, 0, 0, 400,
                                   3.0)(u, v);
            return OCEAN.at(t);
        });
    case 13:
        return scalarRecipe(256, PngKind::Palette,
                            fractalView(Fractal::Julia, 0, 0, 1.4, 0.285, 0.01, 160, 2.0), GOLD);
    case 14:
        return scalarRecipe(
            128, PngKind::Palette,
            [](double u, double v) {
                // Domain-warped sine waves: each wave's phase is bent by a wave along the other
                // axis.
                double p = sinTurns(u * 3 + sinTurns(v * 2) * 0.3) +
                           sinTurns(v * 4 + sinTurns(u * 3) * 0.3);
                return 0.5 + 0.25 * p;
            },
            TOXIC);
    case 15:
        return colourRecipe(256, PngKind::Rgb, [](double u, double v) {
            // Three sets of rings in red, green and blue that add where they overlap. The 0.7
            // scale tones down the sums, which can reach up to about 3.
            const double sx[3] = {0.2, 0.8, 0.5}, sy[3] = {0.25, 0.3, 0.85};
            Col c{0, 0, 0};
            const Col tints[3] = {hex(0xFF4040), hex(0x40FF40), hex(0x4060FF)};
            for (int i = 0; i < 3; i++) {
                double d = std::sqrt((u - sx[i]) * (u - sx[i]) + (v - sy[i]) * (v - sy[i]));
                c = add(c, scale(tints[i], 0.5 + 0.5 * sinTurns(d * 18)));
            }
            return scale(c, 0.7);
        });
    case 16:
        return colourRecipe(256, PngKind::Rgb, [](double u, double v) {
            // Checkered sphere. Inside the unit disc, k runs from 0.5 at the centre to 1 at the
            // rim, so the checks grow denser toward the edge. Outside the disc the pixel is a flat
            // dark colour.
            double x = u * 2 - 1, y = v * 2 - 1;
            double r2 = x * x + y * y;
            double k = r2 < 1 ? 1.0 / (1.0 + std::sqrt(1 - r2)) : 0.5;
            double sx = x * k * 6, sy = y * k * 6;
            // & 1 gives the parity even for negative floor sums, because a two's-complement odd
            // number keeps its low bit set.
            bool odd = (int32_t(std::floor(sx)) + int32_t(std::floor(sy))) & 1;
            Col c = odd ? hex(0xF0F0F0) : hex(0xC02040);
            // The sqrt(1 − r²) factor shades the sphere like light facing the viewer.
            return r2 < 1 ? scale(c, 0.4 + 0.6 * std::sqrt(1 - r2)) : hex(0x101018);
        });
    case 17: {
        Polyline rose = tracePolyline(
            [](double t, double& x, double& y) {
                // Rose curve traced with 400 segments. The lambda copies the polyline, so the
                // recipe owns it after this scope ends.
                double r = 0.42 * cosTurns(t * 3.5 * 2);
                x = 0.5 + r * cosTurns(t * 2);
                y = 0.5 + r * sinTurns(t * 2);
            },
            400);
        return colourRecipe(256, PngKind::Rgba, [rose](double u, double v) {
            double g = curveGlow(u, v, rose, 0.012);
            return mix(hex(0x100010), hex(0xFF60C0), g);
        });
    }
    case 18: {
        Polyline figure = tracePolyline(
            [](double t, double& x, double& y) {
                // 3:4 Lissajous figure with 300 segments, glowing over a dark green gradient.
                x = 0.5 + 0.42 * sinTurns(t * 3 + 0.25);
                y = 0.5 + 0.42 * sinTurns(t * 4);
            },
            300);
        return colourRecipe(128, PngKind::Rgb, [figure](double u, double v) {
            double g = curveGlow(u, v, figure, 0.015);
            return add(mix(hex(0x001000), hex(0x002818), v), scale(hex(0x80FF60), g));
        });
    }
    case 19:
        return colourRecipe(256, PngKind::Rgb, [](double u, double v) {
            // Hexagons: nearest centre of two offset rectangular lattices.
            double s = 10, hx = 1.7320508075688772;
            double x = u * s * hx, y = v * s;
            double ax = std::floor(x / hx) * hx + hx / 2, ay = std::floor(y) + 0.5;
            double bx = std::floor((x - hx / 2) / hx) * hx + hx, by = std::floor(y - 0.5) + 1;
            double da = (x - ax) * (x - ax) + (y - ay) * (y - ay);
            double db = (x - bx) * (x - bx) + (y - by) * (y - by);
            double cx = da < db ? ax : bx, cy = da < db ? ay : by;
            double d = std::sqrt(std::fmin(da, db));
            Col base = mix(hex(0x203060), hex(0x60C0E0),
                           latticeValue(int32_t(cx * 7), int32_t(cy * 3), 19));
            // Brightness falls from 1 near the centre to 0.2 at the rim, which reads as a groove
            // between cells.
            return scale(base, smooth(0.58, 0.4, d) * 0.8 + 0.2);
        });
    case 20:
        // Burning Ship fractal centred at (−0.45, −0.5), coloured through FIRE.
        return scalarRecipe(256, PngKind::Palette,
                            fractalView(Fractal::BurningShip, -0.45, -0.5, 1.3, 0, 0, 80, 3.0),
                            FIRE);
    case 21:
        return colourRecipe(256, PngKind::Rgb, [](double u, double v) {
            // Newton fractal for z³ − 1 over [−1.5, 1.5]², at most 40 steps.
            double zx = (u * 2 - 1) * 1.5, zy = (v * 2 - 1) * 1.5;
            int32_t i = 0;
            for (; i < 40; i++) {
                // Newton's step for z^3 - 1: z -= f / f', with f / f' = f conj(f') / |f'|^2.
                double x2 = zx * zx, y2 = zy * zy;
                // f = z³ − 1 splits into real and imaginary parts. f' = 3z² gives dx and dy.
                double fx = zx * (x2 - 3 * y2) - 1, fy = zy * (3 * x2 - y2);
                double dx = 3 * (x2 - y2), dy = 6 * zx * zy;
                double den = dx * dx + dy * dy;
                // Stops where the derivative is near zero (the step would blow up) or where z has
                // converged.
                if (den < 1e-12 || fx * fx + fy * fy < 1e-10) break;
                // Dividing f by f' means multiplying by conj(f') / |f'|². The real part is fx·dx +
                // fy·dy and the imaginary part is fy·dx − fx·dy.
                zx -= (fx * dx + fy * dy) / den;
                zy -= (fy * dx - fx * dy) / den;
            }
            // The root 1 has positive real part, and the other two roots split by the sign of the
            // imaginary part. Slow convergence darkens the pixel: 40 steps leave 20% brightness.
            Col c = zx > 0 ? hex(0xE04040) : zy > 0 ? hex(0x40E080) : hex(0x4070F0);
            return scale(c, 1.0 - double(i) / 40.0 * 0.8);
        });
    case 22:
        return scalarRecipe(
            256, PngKind::Grey,
            [](double u, double v) {
                double d1 = std::sqrt((u - 0.45) * (u - 0.45) + (v - 0.5) * (v - 0.5));
                double d2 = std::sqrt((u - 0.55) * (u - 0.55) + (v - 0.5) * (v - 0.5));
                // Moiré: two ring sets 40 rings per unit apart. The product is 1 only where both
                // are in a bright half-ring, and +0.1 keeps the rest off pure black.
                double a = fract(d1 * 40) < 0.5 ? 1.0 : 0.0, b = fract(d2 * 40) < 0.5 ? 1.0 : 0.0;
                return a * b + 0.1;
            },
            GREYS);
    case 23:
        return colourRecipe(256, PngKind::Rgb, [](double u, double v) {
            double x = u - 0.5, y = v - 0.5;
            // Tunnel. The 1e-3 keeps r above zero at the centre, where 0.15 / r would divide by
            // zero.
            double r = std::sqrt(x * x + y * y) + 1e-3;
            double a = angleTurns(y, x);
            double depth = 0.15 / r;
            // Checkerboard over depth bands and 16 angular sectors.
            bool odd = (int32_t(std::floor(depth * 4)) + int32_t(std::floor(a * 16))) & 1;
            Col c = odd ? hex(0xFF8020) : hex(0x301060);
            // Darkens toward the vanishing point, reaching full brightness from r = 0.4.
            return scale(c, clampUnit(r * 2.5));
        });
    case 24:
        return scalarRecipe(
            256, PngKind::Palette,
            [](double u, double v) {
                // Sierpinski carpet. 243 = 3⁵ pixels across gives five base-3 digits, read from
                // the finest. The first level where both digits are 1 sets the shade: x = y = 4
                // stops at i = 0 (0.15), x = y = 3 at i = 1 (0.3). Pixels that never match get
                // 0.95.
                int32_t x = int32_t(u * 243), y = int32_t(v * 243);
                for (int32_t i = 0; i < 5; i++, x /= 3, y /= 3)
                    if (x % 3 == 1 && y % 3 == 1) return 0.15 + 0.15 * i;
                return 0.95;
            },
            OCEAN);
    case 25:
        return colourRecipe(256, PngKind::Rgba, [](double u, double v) {
            double x = u - 0.5, y = v - 0.5;
            double r = std::sqrt(x * x + y * y);
            // Eight angular repeats; folding each into a half-wedge gives mirror symmetry.
            double a = angleTurns(y, x) * 8;
            a = std::fabs(fract(a) - 0.5); // mirror into one wedge
            double p = sinTurns(a * 3 + r * 4) + sinTurns(r * 7 - a * 2);
            return mix(hex(0x200030), hue(p * 0.2 + r), 0.5 + 0.25 * p);
        });
    case 26:
        return colourRecipe(256, PngKind::Rgb, [](double u, double v) {
            // Metaballs. Each ball adds 0.012 / (distance² + 1e-4), and the 1e-4 caps one ball at
            // 120 at its centre.
            const double bx[5] = {0.3, 0.7, 0.5, 0.25, 0.72}, by[5] = {0.3, 0.35, 0.6, 0.75, 0.78};
            double f = 0;
            for (int i = 0; i < 5; i++)
                f += 0.012 / ((u - bx[i]) * (u - bx[i]) + (v - by[i]) * (v - by[i]) + 1e-4);
            // Background where f < 0.8, then blue rising to white between f = 1.5 and f = 3.
            return mix(hex(0x000818), mix(hex(0x2040FF), hex(0xFFFFFF), smooth(1.5, 3.0, f)),
                       smooth(0.8, 1.0, f));
        });
    case 27:
        return colourRecipe(256, PngKind::Rgb, [](double u, double v) {
            // Marble: noise shifts the phase of a sine band, and squaring it sharpens the dark
            // veins.
            double n = fractalNoise(u, v, 5, 3, 27);
            double m = 0.5 + 0.5 * sinTurns(u * 3 + n * 3);
            return mix(hex(0x302010), hex(0xF0E0C8), m * m);
        });
    case 28:
        return colourRecipe(256, PngKind::Rgb, [](double u, double v) {
            // Sky gradient through SUNSET, reversed and compressed so it runs out by v = 0.625.
            Col sky = SUNSET.at(1 - v * 1.6);
            double sx = u - 0.5, sy = v - 0.45;
            double sun = std::sqrt(sx * sx + sy * sy);
            // Horizontal cuts through the lower half of the sun; their fraction of each band grows
            // with (v − 0.45)·2.
            bool stripe = v > 0.45 && fract(v * 30) < (v - 0.45) * 2;
            // The sun disc spans v from 0.25 to 0.65, so the blend parameter stays in 0..1 across
            // it.
            if (sun < 0.2 && !stripe) sky = mix(hex(0xFFE060), hex(0xFF3080), (v - 0.25) / 0.4);
            if (v > 0.62) {
                // Perspective ground grid below v = 0.62. Dividing by v − 0.55, which is at least
                // 0.07 here, makes the lines converge toward that height.
                double gx = (u - 0.5) / (v - 0.55), gy = 1 / (v - 0.55);
                double line =
                    std::fmin(std::fabs(fract(gx * 0.5) - 0.5), std::fabs(fract(gy * 0.3) - 0.5));
                sky = mix(hex(0x100020), hex(0xFF40FF), smooth(0.06, 0.0, line));
            }
            return sky;
        });
    case 29:
        return scalarRecipe(
            128, PngKind::Palette,
            [](double u, double v) {
                // 24 rays whose strength falls with the radius, plus a central glow.
                double x = u - 0.5, y = v - 0.5;
                double a = angleTurns(y, x);
                double r = std::sqrt(x * x + y * y);
                return clampUnit((0.5 + 0.5 * cosTurns(a * 24)) * (1 - r * 1.6) +
                                 0.3 * (1 - r * 2));
            },
            GOLD);
    case 30:
        return scalarRecipe(
            128, PngKind::Grey,
            [](double u, double v) {
                // Each quarter tile holds concentric diamonds by Manhattan distance, thresholded
                // to two tones.
                double x = std::fabs(fract(u * 4) - 0.5), y = std::fabs(fract(v * 4) - 0.5);
                return fract((x + y) * 6) < 0.5 ? 0.95 : 0.05;
            },
            GREYS);
    case 31:
        return colourRecipe(128, PngKind::Rgb, [](double u, double v) {
            // Julia set c = (−0.4, 0.6), coloured directly through VIOLET.
            double t = fractalView(Fractal::Julia, 0, 0, 1.5, -0.4, 0.6, 100, 2.0)(u, v);
            return VIOLET.at(t);
        });
    case 32:
        // z³ + c variant of the Mandelbrot set, coloured through ICE.
        return scalarRecipe(256, PngKind::Palette,
                            fractalView(Fractal::Cubic, 0, 0, 1.3, 0, 0, 80, 3.0), ICE);
    case 33:
        return colourRecipe(256, PngKind::Rgb, [](double u, double v) {
            // v·0.7 stretches the noise vertically. Heat drops where v is small, so rows with
            // larger v burn hotter.
            double n = fractalNoise(u, v * 0.7, 6, 4, 33);
            double heat = clampUnit(n * 1.6 - (1 - v) * 0.9);
            return FIRE.at(heat);
        });
    case 34:
        return colourRecipe(128, PngKind::Rgba, [](double u, double v) {
            // 6 x 6 dot grid. The radius grows with u from 0.15 to 0.4, and the colour follows v
            // on the hue wheel.
            double cx = fract(u * 6) - 0.5, cy = fract(v * 6) - 0.5;
            double radius = 0.15 + 0.25 * u;
            double d = std::sqrt(cx * cx + cy * cy);
            return mix(hex(0x102030), hue(v * 0.6), smooth(radius, radius - 0.05, d));
        });
    case 35: {
        // A hypotrochoid that closes after three turns of its rolling circle.
        Polyline spiro = tracePolyline(
            [](double t, double& x, double& y) {
                // 900 segments keep this tight curve smooth at a glow width of 0.006.
                x = 0.5 + 0.17 * (1.2 * cosTurns(t * 3) + 1.3 * cosTurns(t * 7));
                y = 0.5 + 0.17 * (1.2 * sinTurns(t * 3) - 1.3 * sinTurns(t * 7));
            },
            900);
        return colourRecipe(256, PngKind::Rgb, [spiro](double u, double v) {
            double g = curveGlow(u, v, spiro, 0.006);
            return add(scale(hex(0x081030), 1 - v * 0.5), scale(hue(u * 0.5 + v * 0.3), g));
        });
    }
    case 36:
        return colourRecipe(256, PngKind::Rgb, [](double u, double v) {
            // Caustics: five sine waves with rotated directions and phases.
            double w = 0;
            for (int i = 0; i < 5; i++)
                w += sinTurns(u * (3 + i) * cosTurns(i * 0.11) + v * (3 + i) * sinTurns(i * 0.11) +
                              i * 0.3);
            // The light is brightest where the wave sum w is near zero. Once |w|·0.44 passes 0.4
            // the value falls below 0.6 and the smoothstep drops it to the base colour.
            double c =
                smooth(0.6, 1.0, std::fabs(w) / 5 * 2.2 > 1 ? 1.0 : 1 - std::fabs(w) / 5 * 2.2);
            return mix(hex(0x003050), hex(0xC0FFFF), c);
        });
    case 37:
        return scalarRecipe(
            256, PngKind::Palette,
            [](double u, double v) {
                // Smooth waves posterised into eighths by the floor, giving flat RAINBOW bands.
                double p = sinTurns(u * 5) * sinTurns(v * 3) + sinTurns((u - v) * 2);
                return std::floor((0.5 + 0.25 * p) * 8) / 8;
            },
            RAINBOW);
    case 38:
        return scalarRecipe(
            256, PngKind::Grey,
            [](double u, double v) {
                double d1, d2;
                int32_t id;
                // Cell borders, where d2 − d1 is 0, come out black. The ·8 gain whitens cell
                // interiors quickly.
                voronoi(u, v, 24, 38, d1, d2, id);
                return clampUnit((d2 - d1) * 8);
            },
            GREYS);
    case 39:
        return colourRecipe(128, PngKind::Rgb, [](double u, double v) {
            // Isometric cubes: three faces per rhombus tile.
            double x = u * 6, y = v * 6 * 1.1547;
            // a, b and c are coordinates along three axes 60° apart. The floor sum mod 3 picks one
            // of three faces.
            double a = x, b = y * 0.5 + x * 0.5, c = y * 0.5 - x * 0.5;
            int32_t face =
                (int32_t(std::floor(a)) + int32_t(std::floor(b)) + int32_t(std::floor(c))) % 3;
            // C++ % keeps the sign of the dividend, and c goes negative when x > y, so negatives
            // are brought back into 0..2.
            if (face < 0) face += 3;
            const Col faces[3] = {hex(0xF0C040), hex(0xA06020), hex(0x402010)};
            return faces[face];
        });
    case 40:
        return scalarRecipe(
            128, PngKind::Palette,
            [](double u, double v) {
                // Chebyshev distance gives square rings. Adding the angle makes each ring step up
                // one band per turn, which reads as a square spiral.
                double x = std::fabs(u - 0.5), y = std::fabs(v - 0.5);
                double d = std::fmax(x, y);
                double a = angleTurns(v - 0.5, u - 0.5);
                return fract(d * 10 + a);
            },
            VIOLET);
    case 41:
        return colourRecipe(256, PngKind::Rgb, [](double u, double v) {
            // Mandelbrot zoom at (0.2925, 0.0145) with half-width 0.012, coloured through TOXIC.
            double t =
                fractalView(Fractal::Mandelbrot, 0.2925, 0.0145, 0.012, 0, 0, 300, 3.0)(u, v);
            return TOXIC.at(t);
        });
    default:
        return colourRecipe(256, PngKind::Rgba, [](double u, double v) {
            // Julia set c = (0, 1) with contrast 6, added onto a purple vertical gradient.
            double t = fractalView(Fractal::Julia, 0, 0, 1.6, 0, 1, 100, 6.0)(u, v);
            return add(mix(hex(0x100820), hex(0x402080), v), GOLD.at(t));
        });
    }
}

// Clamps, then rounds to 0..255: 0.2 gives 51.
uint8_t toByte(double x) {
    return uint8_t(roundToInt(clampUnit(x) * 255.0));
}

// Soft alpha: opaque in the middle, fading to transparent over the outer eighth.
double edgeAlpha(double u, double v) {
    // Distance to the nearest border in unit coordinates. Alpha is 1 from 0.125 inward. In a
    // 256-pixel picture the outermost pixel centre sits at 0.00195, which gives alpha ≈ 0.0007 and
    // byte 0.
    double edge = std::fmin(std::fmin(u, 1 - u), std::fmin(v, 1 - v));
    return smooth(0.0, 0.125, edge);
}

Picture render(const Recipe& recipe) {
    Picture p;
    p.width = p.height = recipe.size;
    p.kind = recipe.kind;
    int32_t channels = channelsOf(recipe.kind);
    // Row-major buffer with channelsOf(kind) bytes per pixel.
    p.data.resize(size_t(recipe.size) * recipe.size * channels);
    if (recipe.kind == PngKind::Palette) {
        // The palette samples the stops at i / 255, so the byte toByte(s) written for a pixel
        // indexes the entry whose position matches s.
        for (int32_t i = 0; i < 256; i++) {
            Col c = recipe.palette.at(i / 255.0);
            p.palette.push_back(Rgb{toByte(c.r), toByte(c.g), toByte(c.b)});
        }
    }
    // Subsample offsets at the quarter points of the pixel, on both axes.
    const double sub[2] = {0.25, 0.75};
    for (int32_t y = 0; y < recipe.size; y++) {
        for (int32_t x = 0; x < recipe.size; x++) {
            // 2 x 2 samples per pixel against jagged edges.
            Col c{0, 0, 0};
            double s = 0;
            for (double sy : sub)
                for (double sx : sub) {
                    // u and v stay strictly inside (0, 1), never exactly 0 or 1.
                    double u = (x + sx) / recipe.size, v = (y + sy) / recipe.size;
                    if (recipe.colour) {
                        c = add(c, recipe.colour(u, v));
                    } else {
                        // s accumulates the raw scalar for the Palette kind. The palette colour is
                        // summed as well, for the Grey, Rgb and Rgba kinds.
                        double t = recipe.scalar(u, v);
                        s += t;
                        c = add(c, recipe.palette.at(t));
                    }
                }
            // Average of the four subsamples.
            c = scale(c, 0.25);
            s *= 0.25;
            uint8_t* out = &p.data[(size_t(y) * recipe.size + x) * channels];
            switch (recipe.kind) {
            case PngKind::Palette: out[0] = toByte(s); break;
            // Grey takes the luma weights of the averaged palette colour rather than s. With the
            // two-stop GREYS palette this equals the scalar.
            case PngKind::Grey: out[0] = toByte(c.r * 0.299 + c.g * 0.587 + c.b * 0.114); break;
            case PngKind::Rgb:
            case PngKind::Rgba:
                out[0] = toByte(c.r);
                out[1] = toByte(c.g);
                out[2] = toByte(c.b);
                if (recipe.kind == PngKind::Rgba)
                    out[3] = toByte(edgeAlpha((x + 0.5) / recipe.size, (y + 0.5) / recipe.size));
                break;
            }
        }
    }
    return p;
}

} // namespace

// The picture number goes to `pictureRecipe`, and the recipe is rendered.
Picture makePicture(int32_t number) {
    return render(pictureRecipe(number));
}

// 512 x 512 background: two tiling noise layers, a dark violet base and a faint blue haze.
Picture makeBackground() {
    Recipe recipe = colourRecipe(512, PngKind::Rgb, [](double u, double v) {
        double n = fractalNoise(u, v, 6, 3, 99);
        double m = fractalNoise(u + 0.3, v, 4, 2, 7);
        Col c = mix(hex(0x020208), hex(0x1A0830), smooth(0.35, 0.75, n));
        c = add(c, scale(hex(0x08204A), smooth(0.5, 0.9, m) * 0.6));
        // A sparse star field.
        int32_t sx = int32_t(u * 512), sy = int32_t(v * 512);
        // One hash per pixel of the 512 grid. Only pixels whose hash exceeds 0.9985 get a star,
        // and since all four subsamples land in the same pixel, each star is one sharp pixel.
        if (latticeValue(sx, sy, 1234) > 0.9985) c = add(c, scale(hex(0xC0D0FF), 0.5));
        return c;
    });
    return render(recipe);
}
