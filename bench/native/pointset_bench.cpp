// Cost of the point set's operations against the number of points it holds: appending and
// moving should not depend on it, removing should grow with the points after the index.

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <osg/Array>
#include <osg/ref_ptr>

#include "features/pointset3D.h"

using zel::libvelkfeatures::PointSet3D;

namespace {

// Lays index i on a grid: x runs 0 to 999, y steps once per 1000 points and z once per million, so
// i = 1234567 gives (567, 234, 1) and neighbouring indexes never share a position.
osg::Vec3 pointAt(long i)
{
    return osg::Vec3(static_cast<float>(i % 1000), static_cast<float>(i / 1000 % 1000),
                     static_cast<float>(i / 1000000));
}

// Fills through addPoint, one call a point. The benchmarks that use it call it before their timed
// loop, so the filling stays out of their figures.
osg::ref_ptr<PointSet3D> filledSet(long count)
{
    osg::ref_ptr<PointSet3D> set = new PointSet3D;
    for (long i = 0; i < count; ++i)
        set->addPoint(pointAt(i));
    return set;
}

// Appends N points to a new set; the figure is divided by N in the summary.
void AddPoint(benchmark::State& state)
{
    const long count = state.range(0);
    for (auto _ : state) {
        // The set is created and released inside the iteration, so its construction and
        // destruction are timed too and spread over the count points.
        osg::ref_ptr<PointSet3D> set = new PointSet3D;
        for (long i = 0; i < count; ++i)
            set->addPoint(pointAt(i));
        benchmark::DoNotOptimize(set.get());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The floor of an append: push_back into a bare osg::Vec3Array, nothing else.
void AddPointFloor(benchmark::State& state)
{
    const long count = state.range(0);
    for (auto _ : state) {
        // Nothing is reserved, so the floor also pays for the reallocations of a growing array.
        osg::ref_ptr<osg::Vec3Array> array = new osg::Vec3Array;
        for (long i = 0; i < count; ++i)
            array->push_back(pointAt(i));
        benchmark::DoNotOptimize(array->getDataPointer());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Moves the points of a set of N in turn.
void MovePoint(benchmark::State& state)
{
    const long count = state.range(0);
    osg::ref_ptr<PointSet3D> set = filledSet(count);
    long i = 0;
    for (auto _ : state) {
        // Point i was filled with pointAt(i), so an offset of 7 gives it a different position on
        // the first pass; later passes write the same positions again.
        set->changuePointPositionbyIndex(pointAt(i + 7), static_cast<unsigned int>(i));
        // Wraps by comparison, which keeps the index within 0 to count - 1 without a division in
        // the timed loop.
        if (++i == count) i = 0;
    }
}

// The floor of a move: overwrite one element of a bare osg::Vec3Array and mark it dirty.
void MovePointFloor(benchmark::State& state)
{
    const long count = state.range(0);
    // Sized up front, so that each index below count already names an element to overwrite.
    osg::ref_ptr<osg::Vec3Array> array = new osg::Vec3Array(static_cast<unsigned int>(count));
    long i = 0;
    for (auto _ : state) {
        (*array)[i] = pointAt(i + 7);
        array->dirty();
        benchmark::DoNotOptimize(array->getDataPointer());
        if (++i == count) i = 0;
    }
}

// What a move marks stale, one call at a time, on the geometry of a point set of 1000 points:
// the figures that the cost of a move is made of.
enum Part { ArrayDirty, DisplayListDirty, BoundDirty };
template <Part part> void MovePart(benchmark::State& state)
{
    osg::ref_ptr<PointSet3D> set = filledSet(1000);
    // Both raw pointers belong to the set's drawable; the local ref_ptr to the set keeps them
    // valid through the loop.
    osg::Geometry* geometry = set->getDrawable(0)->asGeometry();
    osg::Array* vertices = geometry->getVertexArray();
    for (auto _ : state) {
        // The condition is a template constant, so the choice can be settled at compile time and
        // need not weigh on a measurement of a few instructions.
        if (part == ArrayDirty)
            vertices->dirty();
        else if (part == DisplayListDirty)
            geometry->dirtyDisplayList();
        else
            geometry->dirtyBound();
        benchmark::ClobberMemory();
    }
}

// Removes one point of a set of N, at the place given, and appends one to keep N points.
enum Where { First, Middle, Last };
template <Where where> void RemovePoint(benchmark::State& state)
{
    const long count = state.range(0);
    osg::ref_ptr<PointSet3D> set = filledSet(count);
    // Chosen once, since the set is back at count points after each iteration and the index stays
    // valid. With 1000 points the three places are 0, 500 and 999.
    const unsigned int index = where == First    ? 0u
                               : where == Middle ? static_cast<unsigned int>(count / 2)
                                                 : static_cast<unsigned int>(count - 1);
    // Appended points carry on the sequence where filledSet stopped.
    long i = count;
    for (auto _ : state) {
        set->removePoint(index);
        set->addPoint(pointAt(i++));
    }
}

// Gives 1000, 10000, 100000 and 1000000. The summary writes sizes as powers of ten, so a size that
// is not one would be mislabelled by power().
void Sizes(benchmark::internal::Benchmark* b)
{
    b->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kNanosecond);
}

BENCHMARK(AddPoint)->Apply(Sizes);
BENCHMARK(AddPointFloor)->Apply(Sizes);
BENCHMARK(MovePoint)->Apply(Sizes);
BENCHMARK(MovePointFloor)->Apply(Sizes);
// The parts are registered without a size; their empty argument string is what sends them to
// partRow() in the summary. The summary also picks its labels by searching these registered names,
// so a rename here must be followed there.
BENCHMARK_TEMPLATE(MovePart, ArrayDirty)->Unit(benchmark::kNanosecond);
BENCHMARK_TEMPLATE(MovePart, DisplayListDirty)->Unit(benchmark::kNanosecond);
BENCHMARK_TEMPLATE(MovePart, BoundDirty)->Unit(benchmark::kNanosecond);
BENCHMARK_TEMPLATE(RemovePoint, First)->Apply(Sizes);
BENCHMARK_TEMPLATE(RemovePoint, Middle)->Apply(Sizes);
BENCHMARK_TEMPLATE(RemovePoint, Last)->Apply(Sizes);

/** Prints the usual console output, then one table row per benchmark: the median over the
 *  repetitions, and their spread. */
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregates that the library computes over repetitions are skipped, because the
            // summary takes its own median from the single repetitions.
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            // The slash is added even when there are no arguments, as in "MovePoint/1000" or
            // "MovePart<ArrayDirty>/", so row() can split every key at its last slash.
            std::string key = run.run_name.function_name + "/" + run.run_name.args;
            // The map sorts by key; this list keeps the order in which the benchmarks first
            // reported.
            if (!_times.count(key)) _order.push_back(key);
            _times[key].push_back(run.GetAdjustedRealTime());
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // The console report goes through a C++ stream and the table through printf, so the stream
        // is flushed first to keep the two in order.
        GetOutputStream() << std::flush;
        std::printf("\n");
        for (const std::string& key : _order)
            row(key);
    }

private:
    // Takes a copy because sorting reorders it. The input must not be empty; {4, 1, 3, 2} gives
    // 2.5.
    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    // Returns a copy the caller may rescale, and an empty vector for a benchmark that did not run,
    // for instance one filtered out on the command line.
    std::vector<double> of(const std::string& key) const
    {
        auto it = _times.find(key);
        return it == _times.end() ? std::vector<double>() : it->second;
    }

    void row(const std::string& key)
    {
        const std::size_t slash = key.rfind('/');
        const std::string name = key.substr(0, slash);
        const std::string args = key.substr(slash + 1);
        std::vector<double> t = of(key);
        if (t.empty()) return;
        if (args.empty()) {
            partRow(name, t);
            return;
        }
        const long count = std::stol(args);

        // Appends report per point; everything else per call.
        const bool perPoint = name == "AddPoint" || name == "AddPointFloor";
        // One AddPoint iteration fills a whole set: 10 ms for 10^6 points becomes 10 ns a point.
        const double scale = perPoint ? 1.0 / static_cast<double>(count) : 1.0;
        for (double& x : t)
            x *= scale;
        const double m = median(t);
        const double lo = *std::min_element(t.begin(), t.end());
        const double hi = *std::max_element(t.begin(), t.end());

        char what[128], figure[64], spread[64], reference[96] = "", ratio[32] = "";
        std::string label;
        if (name == "AddPoint")
            label = "addPoint, per point, filling ";
        else if (name == "AddPointFloor")
            label = "Vec3Array::push_back, per point, filling ";
        else if (name == "MovePoint")
            label = "changuePointPositionbyIndex, set of ";
        else if (name == "MovePointFloor")
            label = "Vec3Array element write+dirty, array of ";
        else if (name.find("First") != std::string::npos)
            label = "removePoint(0)+addPoint, set of ";
        else if (name.find("Middle") != std::string::npos)
            label = "removePoint(N/2)+addPoint, set of ";
        else
            label = "removePoint(N-1)+addPoint, set of ";
        std::snprintf(what, sizeof what, "%s%s", label.c_str(), power(count).c_str());
        std::snprintf(figure, sizeof figure, "%s", time(m).c_str());
        std::snprintf(spread, sizeof spread, "%s-%s", time(lo).c_str(), time(hi).c_str());

        // Stored times are unscaled, so the append floor needs the same division by count as the
        // append itself. If the floor did not run, the reference and ratio stay blank.
        std::vector<double> floor;
        if (name == "AddPoint") {
            floor = of("AddPointFloor/" + args);
            for (double& x : floor)
                x /= static_cast<double>(count);
        } else if (name == "MovePoint") {
            floor = of("MovePointFloor/" + args);
        }
        if (!floor.empty()) {
            const double f = median(floor);
            std::snprintf(reference, sizeof reference, "%s bare Vec3Array", time(f).c_str());
            std::snprintf(ratio, sizeof ratio, "%.2fx", m / f);
        } else if (name.find("First") != std::string::npos ||
                   name.find("Middle") != std::string::npos) {
            // Points behind the removed one: of 1000, 999 for the first and 499 for the middle.
            // The last has none to divide by, so it gets no reference. The time divided includes
            // the append that follows each removal.
            const long later =
                name.find("First") != std::string::npos ? count - 1 : count - 1 - count / 2;
            std::snprintf(reference, sizeof reference, "%.3f ns per later point",
                          m / static_cast<double>(later));
        }
        std::printf("| %-6s | %-52s | %12s | %-17s | %-32s | %-8s | %-14s |\n", "native", what,
                    figure, spread, reference, ratio, "");
    }

    static void partRow(const std::string& name, const std::vector<double>& t)
    {
        const char* what = name.find("ArrayDirty") != std::string::npos
                               ? "  part of a move: Array::dirty()"
                           : name.find("DisplayList") != std::string::npos
                               ? "  part of a move: Geometry::dirtyDisplayList()"
                               : "  part of a move: Geometry::dirtyBound()";
        const double m = median(t);
        const double lo = *std::min_element(t.begin(), t.end());
        const double hi = *std::max_element(t.begin(), t.end());
        std::printf("| %-6s | %-52s | %12s | %-17s | %-32s | %-8s | %-14s |\n", "native", what,
                    time(m).c_str(), (time(lo) + "-" + time(hi)).c_str(), "", "", "");
    }

    // Counts trailing zeros, so 1000 becomes "10^3".
    static std::string power(long n)
    {
        int e = 0;
        for (long x = n; x >= 10 && x % 10 == 0; x /= 10)
            ++e;
        return "10^" + std::to_string(e);
    }

    // Expects nanoseconds, the unit each benchmark is registered with, and picks the unit by size:
    // 1500 prints as "1.5 us", 2500000 as "2.50 ms".
    static std::string time(double ns)
    {
        char text[32];
        if (ns < 1e3)
            std::snprintf(text, sizeof text, "%.1f ns", ns);
        else if (ns < 1e6)
            std::snprintf(text, sizeof text, "%.1f us", ns / 1e3);
        else
            std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
        return text;
    }

    // Nanoseconds per iteration, one entry per repetition, keyed by name and arguments.
    std::map<std::string, std::vector<double>> _times;
    std::vector<std::string> _order;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv, so whatever remains is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
