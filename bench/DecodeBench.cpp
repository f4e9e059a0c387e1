// Times the pixel decoder (DecodePixels in this process, on one thread) on bitmaps of about 24 MB,
// one per way of storing pixels, and on one small bitmap, against two measures of the same file
// timed in the same rounds:
//   - its fused floor (bench/floor): the decoder's necessary work in one pass, by code of its own;
//   - `cat FILE > /dev/null`, a whole process: what reading the file costs a user.
// Before any timing every floor's facts are checked against the decoder's on its file, at every
// level of instruction sets the processor runs; a difference stops the benchmark.
// In each round the cases come in an order that turns with the round and the three sides of a
// case in a random order, so that a burst of load on the shared machine falls on all of them.
//
// Usage: qbs_decode_bench [--rounds N] [--filter TEXT] [--level LEVEL] [--threads N] [--smoke]
//   --filter TEXT  only the cases whose name contains TEXT
//   --level LEVEL  time the floors at LEVEL (portable, ssse3, avx2) rather than the widest here
//   --threads N    also time the decoder with N threads lent (a pool made once), in the same
//                  rounds, in a second table: the cases it decodes in bands
//   --smoke        one round of each side once: that every case runs and every floor agrees
// Prints a Markdown table on standard output, progress on standard error.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchThreads.h"
#include "DecodeCases.h"
#include "Timing.h"
#include "bitmap/BitmapFile.h"
#include "decode/Bands.h"
#include "decode/PixelDecoder.h"
#include "floor/Floor.h"
#include "floor/FloorHash.h"

namespace {

using qbs_bench::DecodeCase;

struct Options {
    uint32_t rounds = 20;
    std::string filter;
    bool smoke = false;
    bool levelGiven = false;
    uint32_t threads = 0;
    qbs_floor::Level level = qbs_floor::Level::kPortable;
};

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "qbs_decode_bench: %s\n", why.c_str());
    std::exit(1);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--smoke") {
            options.smoke = true;
            continue;
        }
        if (i + 1 == argc) Fail("missing value after " + option);
        const std::string value = argv[++i];
        if (option == "--rounds") {
            options.rounds = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
            if (options.rounds == 0) Fail("not a count of rounds: " + value);
        } else if (option == "--threads") {
            options.threads = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
            if (options.threads < 2) Fail("bands take at least 2 threads: " + value);
        } else if (option == "--filter") {
            options.filter = value;
        } else if (option == "--level") {
            options.levelGiven = true;
            bool known = false;
            for (const qbs_floor::Level level : qbs_floor::LevelsHere()) {
                if (value == qbs_floor::LevelName(level)) {
                    options.level = level;
                    known = true;
                }
            }
            if (!known) Fail("not a level this processor runs: " + value);
        } else {
            Fail("unknown option " + option);
        }
    }
    if (options.smoke) options.rounds = 1;
    if (!options.levelGiven) options.level = qbs_floor::WidestLevel();
    return options;
}

qbs::DecodedFacts Decode(const DecodeCase& c, qbs::DecodeThreads* threads = nullptr) {
    qbs::BitmapStream bitmap;
    if (!bitmap.Open(c.path.c_str())) Fail("cannot open " + c.path);
    return qbs::DecodePixels(bitmap, c.format, nullptr, threads);
}

bool Banded(const DecodeCase& c, const qbs::DecodeThreads* threads) {
    qbs::BitmapStream bitmap;
    if (threads == nullptr || !bitmap.Open(c.path.c_str())) return false;
    const uint32_t height = static_cast<uint32_t>(c.format.height < 0 ? -int64_t{c.format.height} : c.format.height);
    return qbs::DecodesInBands(bitmap, c.format, static_cast<uint32_t>(c.format.width), height, threads);
}

// What differs between the decoder's facts and the floor's, or an empty text.
std::string Difference(const qbs::DecodedFacts& decoded, const qbs_floor::FloorFacts& floor) {
    if (decoded.status != qbs::DecodeStatus::kComplete) return "the decoder did not complete";
    if (decoded.pixelsSet != floor.pixelsSet) return "pixels set";
    if (decoded.distinctColors != floor.distinctColors) {
        return "distinct colors: decoder " + std::to_string(decoded.distinctColors) + ", floor " +
               std::to_string(floor.distinctColors);
    }
    if (!decoded.hashed || decoded.hashHigh != floor.hashHigh || decoded.hashLow != floor.hashLow) return "hash";
    // The averages are the sums divided by the pixels set: equal sums give the same doubles.
    const double averages[4] = {decoded.averageRed, decoded.averageGreen, decoded.averageBlue, decoded.averageAlpha};
    for (int channel = 0; channel < 4 && floor.pixelsSet > 0; ++channel) {
        const double floorAverage = static_cast<double>(floor.sums[channel]) / static_cast<double>(floor.pixelsSet);
        if (floorAverage != averages[channel]) return "sum of channel " + std::to_string(channel);
    }
    return "";
}

// Every floor at every level against the decoder; the seconds of one decoding and of one floor at
// the timed level, as a first measure of each.
void CheckFloors(const std::vector<DecodeCase>& cases, qbs_floor::Level timed, std::vector<double>* decodeSeconds,
                 std::vector<double>* floorSeconds) {
    for (const DecodeCase& c : cases) {
        std::fprintf(stderr, "checking %s:", c.name.c_str());
        double start = qbs_bench::Now();
        const qbs::DecodedFacts decoded = Decode(c);
        decodeSeconds->push_back(qbs_bench::Now() - start);
        floorSeconds->push_back(0);
        if (!c.hasFloor) {
            std::fprintf(stderr, " no floor\n");
            continue;
        }
        for (const qbs_floor::Level level : qbs_floor::LevelsHere()) {
            start = qbs_bench::Now();
            const qbs_floor::FloorFacts floor = qbs_floor::RunFloor(c.floor, level);
            if (level == timed) floorSeconds->back() = qbs_bench::Now() - start;
            const std::string difference = Difference(decoded, floor);
            if (!difference.empty()) {
                Fail("the " + std::string(qbs_floor::LevelName(level)) + " floor of " + c.name +
                     " differs from the decoder: " + difference);
            }
            std::fprintf(stderr, " %s", qbs_floor::LevelName(level));
        }
        std::fprintf(stderr, " agree\n");
    }
}

// How many runs one timing of an in-process side takes: enough for about 20 ms, so that the
// clock's grain and a single preemption weigh little.
uint32_t RunsFor(double seconds, bool smoke) {
    if (smoke || seconds <= 0) return 1;
    const double runs = std::ceil(0.02 / seconds);
    return runs < 1 ? 1 : runs > 10000 ? 10000 : static_cast<uint32_t>(runs);
}

enum Side { kDecode, kFloor, kCat, kBands, kSides };

struct Samples {
    std::vector<double> seconds[kSides];
    std::vector<double> decodeOverFloor, decodeOverCat, floorOverCat, bandsOverCat, bandsOverDecode;
};

std::string Milliseconds(const std::vector<double>& seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f (%.2f)", qbs_bench::Median(seconds) * 1e3, qbs_bench::Minimum(seconds) * 1e3);
    return text;
}

// The median of the per-round ratios, and in brackets the middle half of them.
std::string Ratio(const std::vector<double>& ratios) {
    if (ratios.empty()) return "";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", qbs_bench::Median(ratios), qbs_bench::Quantile(ratios, 0.25),
                  qbs_bench::Quantile(ratios, 0.75));
    return text;
}

// The pool of --threads, or none.
class BenchThreadsOrNone {
public:
    explicit BenchThreadsOrNone(uint32_t threads) : pool_(threads >= 2 ? new qbs_bench::BenchThreads(threads) : nullptr) {}
    ~BenchThreadsOrNone() { delete pool_; }
    BenchThreadsOrNone(const BenchThreadsOrNone&) = delete;
    BenchThreadsOrNone& operator=(const BenchThreadsOrNone&) = delete;
    qbs::DecodeThreads* get() const { return pool_; }

private:
    qbs_bench::BenchThreads* pool_;
};

bool SameFacts(const qbs::DecodedFacts& a, const qbs::DecodedFacts& b) {
    return a.status == b.status && a.pixelsSet == b.pixelsSet && a.distinctColors == b.distinctColors &&
           a.hashed == b.hashed && a.hashHigh == b.hashHigh && a.hashLow == b.hashLow &&
           a.averageRed == b.averageRed && a.averageGreen == b.averageGreen && a.averageBlue == b.averageBlue &&
           a.averageAlpha == b.averageAlpha && a.alphaUsed == b.alphaUsed;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    std::fprintf(stderr, "writing the bitmaps...\n");
    // Static, so that a run that stops on the way (exit) takes its 400 MB out of the machine's
    // shared memory too.
    static qbs_bench::DecodeCases cases(options.filter);
    const std::vector<DecodeCase>& all = cases.cases();
    if (all.empty()) Fail("no case's name contains " + options.filter);

    std::vector<double> firstDecode, firstFloor, unused;
    CheckFloors(cases.shapes(), options.level, &unused, &unused);
    CheckFloors(all, options.level, &firstDecode, &firstFloor);

    std::vector<qbs_bench::Command> cats;
    std::vector<uint32_t> decodeRuns, floorRuns;
    for (size_t i = 0; i < all.size(); ++i) {
        cats.emplace_back(std::vector<std::string>{"cat", all[i].path});
        decodeRuns.push_back(RunsFor(firstDecode[i], options.smoke));
        floorRuns.push_back(RunsFor(firstFloor[i], options.smoke));
    }
    BenchThreadsOrNone lent(options.threads);
    std::vector<bool> banded;
    for (const DecodeCase& c : all) {
        banded.push_back(Banded(c, lent.get()));
        if (banded.back() && !SameFacts(Decode(c), Decode(c, lent.get()))) {
            Fail("the bands of " + c.name + " differ from one thread");
        }
    }
    qbs_bench::Spawner spawner;
    std::mt19937 random(27);
    std::vector<Samples> samples(all.size());
    std::fprintf(stderr, "timing %u rounds", options.rounds);
    for (uint32_t round = 0; round < options.rounds; ++round) {
        for (size_t k = 0; k < all.size(); ++k) {
            const size_t i = (k + round) % all.size();
            const DecodeCase& c = all[i];
            int sides[kSides] = {kDecode, kFloor, kCat, kBands};
            std::shuffle(sides, sides + kSides, random);
            double seconds[kSides] = {0, 0, 0, 0};
            for (const int side : sides) {
                if (side == kFloor && !c.hasFloor) continue;
                if (side == kBands && !banded[i]) continue;
                const double start = qbs_bench::Now();
                if (side == kCat) {
                    int status = 0;
                    spawner.Run(cats[i], &status);
                    if (status != 0) Fail("cat " + c.path + " ended with " + std::to_string(status));
                } else if (side == kDecode || side == kBands) {
                    qbs::DecodeThreads* threads = side == kBands ? lent.get() : nullptr;
                    for (uint32_t run = 0; run < decodeRuns[i]; ++run) {
                        if (Decode(c, threads).status != qbs::DecodeStatus::kComplete) Fail("the decoder did not complete");
                    }
                } else {
                    for (uint32_t run = 0; run < floorRuns[i]; ++run) (void)qbs_floor::RunFloor(c.floor, options.level);
                }
                const double runs = side == kDecode || side == kBands ? decodeRuns[i] : side == kFloor ? floorRuns[i] : 1;
                seconds[side] = (qbs_bench::Now() - start) / runs;
            }
            Samples& s = samples[i];
            for (int side = 0; side < kSides; ++side) {
                if (seconds[side] > 0) s.seconds[side].push_back(seconds[side]);
            }
            if (c.hasFloor) {
                s.decodeOverFloor.push_back(seconds[kDecode] / seconds[kFloor]);
                s.floorOverCat.push_back(seconds[kFloor] / seconds[kCat]);
            }
            s.decodeOverCat.push_back(seconds[kDecode] / seconds[kCat]);
            if (banded[i]) {
                s.bandsOverCat.push_back(seconds[kBands] / seconds[kCat]);
                s.bandsOverDecode.push_back(seconds[kBands] / seconds[kDecode]);
            }
        }
        std::fprintf(stderr, ".");
    }
    std::fprintf(stderr, "\n");

    std::printf("| Case | File (MB) | cat (ms) | Floor (ms) | Decode (ms) | Decode / floor | Decode / cat | Floor / cat |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (size_t i = 0; i < all.size(); ++i) {
        const Samples& s = samples[i];
        std::printf("| %s | %.2f | %s | %s | %s | %s | %s | %s |\n", all[i].name.c_str(),
                    static_cast<double>(all[i].format.fileLength) / 1e6, Milliseconds(s.seconds[kCat]).c_str(),
                    all[i].hasFloor ? Milliseconds(s.seconds[kFloor]).c_str() : "no floor",
                    Milliseconds(s.seconds[kDecode]).c_str(), Ratio(s.decodeOverFloor).c_str(),
                    Ratio(s.decodeOverCat).c_str(), Ratio(s.floorOverCat).c_str());
    }
    if (options.threads > 0) {
        std::printf("\nThe cases decoded in bands with %u threads lent, in the same rounds:\n\n", options.threads);
        std::printf("| Case | cat (ms) | Decode, one thread (ms) | Decode, %u threads (ms) | Bands / cat | Bands / one thread |\n",
                    options.threads);
        std::printf("|---|---:|---:|---:|---:|---:|\n");
        for (size_t i = 0; i < all.size(); ++i) {
            if (!banded[i]) continue;
            const Samples& s = samples[i];
            std::printf("| %s | %s | %s | %s | %s | %s |\n", all[i].name.c_str(), Milliseconds(s.seconds[kCat]).c_str(),
                        Milliseconds(s.seconds[kDecode]).c_str(), Milliseconds(s.seconds[kBands]).c_str(),
                        Ratio(s.bandsOverCat).c_str(), Ratio(s.bandsOverDecode).c_str());
        }
    }
    std::printf("\nFloors at the %s level, XXH3's update at %s; %u rounds. Times are medians (the minimum in\n"
                "brackets), an in-process one the mean of as many runs as take about 20 ms; ratios are the\n"
                "medians of the per-round ratios (the middle half of them in brackets).\n",
                qbs_floor::LevelName(options.level), qbs_floor::FloorHash::Chosen(), options.rounds);
    return 0;
}
