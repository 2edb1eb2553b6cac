#ifndef VELK_TESTS_SUPPORT_KIND_SUITES
#define VELK_TESTS_SUPPORT_KIND_SUITES 1

// Typed gtest suites over the list of kinds (feature_kinds.h), and the check that keeps such a
// suite loud: the kinds that a suite was instantiated for, read back from gtest's own registry,
// held against the kinds whose natives the library exports (exported_natives.h). A suite that
// runs over a list of its own, which forgot a kind, then fails a named test instead of skipping
// the kind in silence.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "exported_natives.h"
#include "feature_kinds.h"

namespace velktest {

/** The gtest type list of a list of kinds. */
template <class List> struct GtestTypesOf;
template <class... T> struct GtestTypesOf<TypeList<T...>> {
    using type = ::testing::Types<T...>;
};
template <class List> using GtestTypes = typename GtestTypesOf<List>::type;

/** Names the instances of a typed suite after their kinds: "Suite/PointSet3D". */
struct KindNames {
    template <class T> static std::string GetName(int) { return KindOf<T>::name; }
};

/** The kinds that the typed suite named suite (named by KindNames) was instantiated for. */
inline std::set<std::string> kindsOfTypedSuite(const std::string& suite)
{
    std::set<std::string> kinds;
    const ::testing::UnitTest& all = *::testing::UnitTest::GetInstance();
    const std::string prefix = suite + "/";
    for (int i = 0; i < all.total_test_suite_count(); ++i) {
        const std::string name = all.GetTestSuite(i)->name();
        if (name.compare(0, prefix.size(), prefix) == 0) kinds.insert(name.substr(prefix.size()));
    }
    return kinds;
}

/** The kinds whose native named native ("setPointSize" for native_setPointSize) the library
 *  exports. */
inline std::set<std::string> kindsExporting(const std::string& native)
{
    std::set<std::string> kinds;
    const std::string suffix = ".native_" + native;
    for (const std::string& name : exportedNatives())
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            kinds.insert(name.substr(0, name.size() - suffix.size()));
    return kinds;
}

/** The names of the kinds of a list. */
template <class List> std::set<std::string> namesOf()
{
    std::set<std::string> names;
    forEachKind(List{}, [&](auto* kind) {
        names.insert(KindOf<std::remove_pointer_t<decltype(kind)>>::name);
    });
    return names;
}

/** Success when the typed suite named suite ran for exactly the kinds that export the native;
 *  otherwise a failure that names both sets. */
inline ::testing::AssertionResult suiteCoversKindsExporting(const std::string& suite,
                                                            const std::string& native)
{
    const std::set<std::string> ran = kindsOfTypedSuite(suite), exporting = kindsExporting(native);
    if (ran == exporting) return ::testing::AssertionSuccess();
    std::string out = "the typed suite " + suite + " runs for" + lines(ran) +
                      "\nbut the kinds exporting native_" + native + " are" + lines(exporting) +
                      "\nit must run over the list of kinds (feature_kinds.h)";
    return ::testing::AssertionFailure() << out;
}

} // namespace velktest

#endif
