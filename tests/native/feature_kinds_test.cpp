// The one list of kinds (feature_kinds.h) against what the library exports: every kind whose
// create native the library exports is in the list, so that the typed suites, the probes and the
// allocation-failure sweep, which all walk it, cannot skip one; and the point kinds derived from
// it are those with a point size.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "exported_natives.h"
#include "feature_kinds.h"
#include "kind_suites.h"

namespace {

TEST(FeatureKinds, TheListHoldsEveryKindTheLibraryCreates)
{
    std::set<std::string> creates;
    for (const std::string& name : velktest::exportedNatives())
        if (name.find(".native_create") != std::string::npos) creates.insert(name);
    std::set<std::string> listed;
    velktest::forEachKind([&](auto* kind) {
        using Kind = velktest::KindOf<std::remove_pointer_t<decltype(kind)>>;
        listed.insert(velktest::createNativeOf(Kind::name));
    });
    EXPECT_EQ(creates, listed) << "create natives exported:" << velktest::lines(creates)
                               << "\nkinds in velktest::FeatureKinds:" << velktest::lines(listed);
}

// The point kinds and the line kinds, derived from the list by their setPointSize and their
// setLineWidth, are the kinds whose peers reach a point size and a line width: the suites over
// them run for every one.
TEST(FeatureKinds, ThePointKindsAndTheLineKindsAreTheKindsWithTheirSizes)
{
    EXPECT_EQ(velktest::namesOf<velktest::PointKinds>(), velktest::kindsExporting("setPointSize"))
        << "velktest::PointKinds (left) against the kinds exporting native_setPointSize";
    EXPECT_EQ(velktest::namesOf<velktest::LineKinds>(), velktest::kindsExporting("setLineWidth"))
        << "velktest::LineKinds (left) against the kinds exporting native_setLineWidth";
}

} // namespace
