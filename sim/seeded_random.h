#pragma once

#include <QByteArrayView>

#include <random>

namespace velka::sim {

// A random stream fixed by the run's seed and a label ("walk", "history:005930"), so every
// part of the data is reproducible on its own, whatever order the requests come in.
class SeededRandom {
public:
    SeededRandom(quint32 seed, QByteArrayView label);

    double uniform(); // [0, 1)
    double uniform(double low, double high);
    double normal(); // mean 0, deviation 1
    int bounded(int low, int highExclusive);
    bool chance(double probability) { return uniform() < probability; }

private:
    std::mt19937_64 engine_;
};

} // namespace velka::sim
