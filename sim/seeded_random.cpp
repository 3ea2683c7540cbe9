#include "seeded_random.h"

#include <cmath>
#include <numbers>

namespace velka::sim {

SeededRandom::SeededRandom(quint32 seed, QByteArrayView label) {
    // FNV-1a over the seed and the label: stable across runs and platforms.
    quint64 hash = 14695981039346656037ULL;
    const auto mix = [&hash](quint8 byte) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    };
    for (int shift = 0; shift < 32; shift += 8)
        mix(quint8(seed >> shift));
    for (const char c : label)
        mix(quint8(c));
    engine_.seed(hash);
}

double SeededRandom::uniform() {
    return double(engine_() >> 11) * (1.0 / 9007199254740992.0);
}

double SeededRandom::uniform(double low, double high) {
    return low + (high - low) * uniform();
}

double SeededRandom::normal() {
    // Box-Muller; the first draw is kept away from 0 so the logarithm stays finite.
    const double u1 = 1.0 - uniform();
    const double u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

int SeededRandom::bounded(int low, int highExclusive) {
    if (highExclusive <= low)
        return low;
    return low + int(uniform() * (highExclusive - low));
}

} // namespace velka::sim
