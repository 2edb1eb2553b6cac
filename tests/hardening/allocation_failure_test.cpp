// Every exported native that allocates, run with its k-th allocation failing for every k until
// the call needs fewer than k allocations. A failure must reach Java as an OutOfMemoryError (a
// create then returns 0), leave nothing allocated behind, keep a point set unchanged, and leave
// the feature usable: the same call made again without a failure does its work.
//
// Allocations are counted and failed by the replacement of the global operator new in
// allocation_hooks.h, which the library and OpenSceneGraph reach through the dynamic linker. It
// is armed only on the test's own thread and only around the native under test. The call tables
// name each native by its Java name; EveryExportedNativeIsInATable holds them against what the
// library exports, so that a native or a kind they forgot fails.

#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <new>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LineWidth>
#include <osg/Point>
#include <osg/PrimitiveSet>
#include <osgText/Font>
#include <osgText/Text>
#include <velkfeatures/handle.h>

#include "allocation_hooks.h"
#include "exported_natives.h"
#include "fake_jni_env.h"
#include "feature_kinds.h"
#include "features/pointBudget.h"
#include "zel_libvelk_features_Feature.h"
#include "zel_libvelk_features_NativeLibrary.h"
#include "zel_libvelk_features_Point3D.h"
#include "zel_libvelk_features_PointCloud3D.h"
#include "zel_libvelk_features_PointSet3D.h"
#include "zel_libvelk_features_Polyline3D.h"
#include "zel_libvelk_features_Text.h"

namespace {

using velktest::AllocationHooks;
using zel::libvelkfeatures::PointCloud3D;
using zel::libvelkfeatures::run::BudgetGeometry;

AllocationHooks& hooks()
{
    return velktest::allocationHooks();
}

char gSite[256] = ""; // the libraries that asked for the allocation that failed last

/** Records the libraries on the stack, innermost first, from the one that asked for the
 *  allocation out to libvelkfeatures; this program and the C++ runtime are left out. */
void recordSite(AllocationHooks&)
{
    void* frames[48];
    int n = backtrace(frames, 48);
    gSite[0] = '\0';
    const char* previous = nullptr;
    for (int i = 0; i < n; ++i) {
        Dl_info info;
        if (!dladdr(frames[i], &info) || !info.dli_fname) continue;
        const char* name = std::strrchr(info.dli_fname, '/');
        name = name ? name + 1 : info.dli_fname;
        if (std::strncmp(name, "libstdc++", 9) == 0 || std::strstr(name, "allocation_failure") ||
            std::strncmp(name, "libasan", 7) == 0 || (previous && std::strcmp(name, previous) == 0))
            continue;
        std::size_t used = std::strlen(gSite);
        std::snprintf(gSite + used, sizeof gSite - used, "%s%s", used ? " < " : "", name);
        previous = name;
        if (std::strncmp(name, "libvelkfeatures", 15) == 0) return;
    }
}

} // namespace

namespace {

using velktest::FakeFloats;
using velktest::FakeJniEnv;
using velktest::FakeString;
using velktest::toJBuffer;
using velktest::toJFloatArray;
using velktest::toJString;
using zel::libvelkfeatures::fromHandle;

const char* const kOutOfMemory = "java/lang/OutOfMemoryError";
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Longer than std::string keeps inline, and with characters of two, three and six bytes, so that
// decoding it allocates and goes through every kind of sequence.
const char* const kLongText =
    "Z\xC3\xBCrich \xE2\x82\xAC \xED\xA0\xBD\xED\xB8\x80, the quick brown fox";
const char32_t* const kLongTextCodePoints = U"Z\u00FCrich \u20AC \U0001F600, the quick brown fox";

/** Runs body with allocation k (1-based) on this thread failing; true when it failed. */
template <class Body> bool withFailingAllocation(long k, Body&& body)
{
    AllocationHooks& h = hooks();
    h.owner = std::this_thread::get_id();
    h.seen = 0;
    h.failAt = k;
    h.fired = false;
    h.onFailure = recordSite;
    h.armed = true;
    body();
    h.armed = false;
    return h.fired;
}

/** Allocations that body makes on this thread, none of them failing. */
template <class Body> long allocationsOf(Body&& body)
{
    withFailingAllocation(-1, body);
    return hooks().seen;
}

long live()
{
    return hooks().liveBlocks.load();
}

osg::Geometry* geometryOf(jlong handle)
{
    return fromHandle<osg::Geode>(handle)->getDrawable(0)->asGeometry();
}

osgText::Text* textOf(jlong handle)
{
    return dynamic_cast<osgText::Text*>(fromHandle<osg::Geode>(handle)->getDrawable(0));
}

/** The point budget of a geometry; 0 for one that has none. */
std::size_t budgetOf(osg::Geometry& geometry)
{
    const BudgetGeometry* budgeted = BudgetGeometry::of(geometry);
    return budgeted ? budgeted->getPointBudget() : 0;
}

/** What a point set or a polyline shows: its points, the count that primitive set 0 draws, its
 *  colour, and the size of the osg::Point or the width of the osg::LineWidth on its state set (0
 *  for none). */
struct SetState {
    std::vector<osg::Vec3> points;
    unsigned primitiveSets = 0;
    long count = -1;
    osg::Vec4 color;
    float pointSize = 0;
    std::string round;
    std::size_t budget = 0; // the point budget, 0 for a kind without one

    bool operator==(const SetState& o) const
    {
        return points == o.points && primitiveSets == o.primitiveSets && count == o.count &&
               color == o.color && pointSize == o.pointSize && round == o.round &&
               budget == o.budget;
    }
};

/** The size of the osg::Point on the node's own state set; 0 when it has none. */
float pointSizeOf(jlong handle)
{
    const osg::StateSet* state = zel::libvelkfeatures::nodeFromHandle(handle)->getStateSet();
    const osg::Point* point =
        state ? dynamic_cast<const osg::Point*>(state->getAttribute(osg::StateAttribute::POINT))
              : nullptr;
    return point ? point->getSize() : 0.0f;
}

/** The point size or the line width on the node's own state set; 0 when it has neither. */
float pixelSizeOf(jlong handle)
{
    const osg::StateSet* state = zel::libvelkfeatures::nodeFromHandle(handle)->getStateSet();
    const osg::LineWidth* width = state ? dynamic_cast<const osg::LineWidth*>(
                                              state->getAttribute(osg::StateAttribute::LINEWIDTH))
                                        : nullptr;
    return width ? width->getWidth() : pointSizeOf(handle);
}

/** What of round points and blending the node's own state set holds: point smoothing, a blend
 *  function, blending, the transparent bin, a depth attribute, the disc sprite of round points
 *  that blend; "" when none of it. */
std::string roundOf(jlong handle)
{
    const osg::StateSet* state = zel::libvelkfeatures::nodeFromHandle(handle)->getStateSet();
    if (!state) return "";
    std::string out;
    auto add = [&](bool has, const char* what) {
        if (has) out += (out.empty() ? "" : " ") + std::string(what);
    };
    add(state->getMode(GL_POINT_SMOOTH) != osg::StateAttribute::INHERIT, "smooth");
    add(state->getAttribute(osg::StateAttribute::BLENDFUNC), "blendfunc");
    add(state->getMode(GL_BLEND) != osg::StateAttribute::INHERIT, "blend");
    add(state->getRenderingHint() != osg::StateSet::DEFAULT_BIN, "bin");
    add(state->getAttribute(osg::StateAttribute::DEPTH), "depth");
    add(state->getAttribute(osg::StateAttribute::PROGRAM), "program");
    add(state->getTextureAttribute(0, osg::StateAttribute::POINTSPRITE), "sprite");
    add(state->getMode(GL_POINT_SPRITE_ARB) != osg::StateAttribute::INHERIT, "sprite-mode");
    return out;
}

/** All that setRoundPoints(true) puts on a node, all that setBlending(true) does, and both (with
 *  the disc sprite that round points that blend draw with). */
const std::string kRound = "smooth blendfunc blend bin";
const std::string kBlending = "blendfunc blend bin depth";
const std::string kRoundAndBlending = "smooth blendfunc blend bin depth program sprite sprite-mode";

/** The state that setRoundPoints(true) leaves on a node whose state was round. */
std::string roundedFrom(const std::string& round)
{
    return round.find("depth") == std::string::npos ? kRound : kRoundAndBlending;
}

/** The state that setBlending(true) leaves on a node whose state was round. */
std::string blendedFrom(const std::string& round)
{
    return round.find("smooth") == std::string::npos ? kBlending : kRoundAndBlending;
}

std::string describe(const SetState& s)
{
    std::string out = "{points " + std::to_string(s.points.size()) + ":";
    for (const osg::Vec3& p : s.points)
        out += " (" + std::to_string(p.x()) + "," + std::to_string(p.y()) + "," +
               std::to_string(p.z()) + ")";
    out += "; primitive sets " + std::to_string(s.primitiveSets) + ", set 0 count " +
           std::to_string(s.count) + "; colour (" + std::to_string(s.color.r()) + "," +
           std::to_string(s.color.g()) + "," + std::to_string(s.color.b()) + "," +
           std::to_string(s.color.a()) + "); point size " + std::to_string(s.pointSize) +
           "; round {" + s.round + "}; budget " + std::to_string(s.budget) + "}";
    return out;
}

SetState stateOf(jlong handle)
{
    SetState s;
    osg::Geometry* g = geometryOf(handle);
    const osg::Vec3Array* v = static_cast<const osg::Vec3Array*>(g->getVertexArray());
    s.points.assign(v->begin(), v->end());
    s.primitiveSets = g->getNumPrimitiveSets();
    if (s.primitiveSets > 0)
        if (const osg::DrawArrays* d = dynamic_cast<const osg::DrawArrays*>(g->getPrimitiveSet(0)))
            s.count = d->getCount();
    s.color = static_cast<const osg::Vec4Array*>(g->getColorArray())->at(0);
    s.pointSize = pixelSizeOf(handle);
    s.round = roundOf(handle);
    s.budget = budgetOf(*g);
    return s;
}

/** Primitive set 0 never draws more points than the set holds. */
void expectDrawable(const SetState& s, const std::string& where)
{
    EXPECT_EQ(s.primitiveSets, 1u) << where << ": " << describe(s);
    EXPECT_GE(s.count, 0) << where << ": " << describe(s);
    EXPECT_LE(s.count, static_cast<long>(s.points.size())) << where << ": " << describe(s);
}

/** The number of points, read without allocating. */
std::size_t stateOfCount(jlong handle)
{
    return geometryOf(handle)->getVertexArray()->getNumElements();
}

/** The natives of a kind that holds a list of vertices in one colour, the point set or the
 *  polyline, that the tables below call. */
struct VertexNatives {
    std::string kind;
    jlong (*create)(JNIEnv*, jclass);
    void (*addPoint)(JNIEnv*, jclass, jlong, jfloat, jfloat, jfloat);
    void (*removePoint)(JNIEnv*, jclass, jlong, jint);
    std::string move;                             // the name of the single move
    void (*moveFirst)(JNIEnv*, jlong, osg::Vec3); // the single move of point 0
    void (*addPoints)(JNIEnv*, jclass, jlong, jobject, jint, jint);
    void (*setPoints)(JNIEnv*, jclass, jlong, jobject, jint, jint);
    jboolean (*removePoints)(JNIEnv*, jclass, jlong, jint, jint);
    std::string pixelSize; // the name of the size setter
    void (*setPixelSize)(JNIEnv*, jclass, jlong, jfloat);
    // Round points, for the kinds that draw points; null for the others.
    void (*setRoundPoints)(JNIEnv*, jclass, jlong, jboolean) = nullptr;
    // The point budget, for the kinds that have one; null for the others.
    void (*setPointBudget)(JNIEnv*, jclass, jlong, jlong) = nullptr;
};

const VertexNatives kPointSetNatives = {
    "PointSet3D",
    &Java_zel_libvelk_features_PointSet3D_native_1createPointSet3D,
    &Java_zel_libvelk_features_PointSet3D_native_1addPoint,
    &Java_zel_libvelk_features_PointSet3D_native_1removePoint,
    "changuePointPositionbyIndex",
    [](JNIEnv* e, jlong h, osg::Vec3 p) {
        Java_zel_libvelk_features_PointSet3D_native_1changuePointPositionbyIndex(
            e, nullptr, h, p.x(), p.y(), p.z(), 0);
    },
    &Java_zel_libvelk_features_PointSet3D_native_1addPoints,
    &Java_zel_libvelk_features_PointSet3D_native_1setPoints,
    &Java_zel_libvelk_features_PointSet3D_native_1removePoints,
    "setPointSize",
    &Java_zel_libvelk_features_PointSet3D_native_1setPointSize,
    &Java_zel_libvelk_features_PointSet3D_native_1setRoundPoints,
    &Java_zel_libvelk_features_PointSet3D_native_1setPointBudget,
};

const VertexNatives kPolylineNatives = {
    "Polyline3D",
    &Java_zel_libvelk_features_Polyline3D_native_1createPolyline3D,
    &Java_zel_libvelk_features_Polyline3D_native_1addPoint,
    &Java_zel_libvelk_features_Polyline3D_native_1removePoint,
    "setPointPosition",
    [](JNIEnv* e, jlong h, osg::Vec3 p) {
        Java_zel_libvelk_features_Polyline3D_native_1setPointPosition(e, nullptr, h, 0, p.x(),
                                                                      p.y(), p.z());
    },
    &Java_zel_libvelk_features_Polyline3D_native_1addPoints,
    &Java_zel_libvelk_features_Polyline3D_native_1setPoints,
    &Java_zel_libvelk_features_Polyline3D_native_1removePoints,
    "setLineWidth",
    &Java_zel_libvelk_features_Polyline3D_native_1setLineWidth,
};

const VertexNatives* const kVertexKinds[] = {&kPointSetNatives, &kPolylineNatives};

/** A new node of the kind with points points. */
jlong newVertices(JNIEnv* env, const VertexNatives& n, std::size_t points)
{
    jlong h = n.create(env, nullptr);
    for (std::size_t i = 0; i < points; ++i)
        n.addPoint(env, nullptr, h, float(i), 2.0f * i, -1.0f * i);
    return h;
}

jlong newPointSet(JNIEnv* env, std::size_t points)
{
    return newVertices(env, kPointSetNatives, points);
}

void dispose(JNIEnv* env, jlong h)
{
    Java_zel_libvelk_features_Feature_native_1dispose(env, nullptr, h);
}

// Points for the bulk natives, as Java hands them over: floats x, y, z in turn, from an array
// with an offset (one point in, here) or from a direct buffer.
float gFloats[] = {-1, -1, -1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
FakeFloats gArray{gFloats, 18};
FakeFloats gBuffer{gFloats + 3, 15};
float gReadFloats[9];
FakeFloats gRead{gReadFloats, 9};
const jint kArrayOffset = 3;

/** Points first to first + count - 1 of the ones the bulk natives hand over. */
std::vector<osg::Vec3> handedOver(int first, int count)
{
    std::vector<osg::Vec3> out;
    for (int i = first; i < first + count; ++i)
        out.push_back(osg::Vec3(gFloats[3 + 3 * i], gFloats[4 + 3 * i], gFloats[5 + 3 * i]));
    return out;
}

/** One native call on a point set or a polyline and what it does when it succeeds. */
struct SetCall {
    std::string name;
    std::function<void(JNIEnv*, jlong)> call;
    std::function<void(SetState&)> effect;
};

/** The calls that allocate, of the kind whose natives are n. */
std::vector<SetCall> setCalls(const VertexNatives& n)
{
    const std::string k = n.kind + ".native_";
    auto resized = [](SetState& s) { s.count = static_cast<long>(s.points.size()); };
    std::vector<SetCall> calls = {
        {k + "addPoint", [&n](JNIEnv* e, jlong h) { n.addPoint(e, nullptr, h, 7, 8, 9); },
         [=](SetState& s) {
             s.points.push_back(osg::Vec3(7, 8, 9));
             resized(s);
         }},
        {k + "removePoint(0)", [&n](JNIEnv* e, jlong h) { n.removePoint(e, nullptr, h, 0); },
         [=](SetState& s) {
             if (s.points.empty()) return;
             s.points.erase(s.points.begin());
             resized(s);
         }},
        {k + "removePoint(last)",
         [&n](JNIEnv* e, jlong h) {
             n.removePoint(e, nullptr, h, static_cast<jint>(stateOfCount(h)) - 1);
         },
         [=](SetState& s) {
             if (s.points.empty()) return;
             s.points.pop_back();
             resized(s);
         }},
        {k + n.move + "(0)", [&n](JNIEnv* e, jlong h) { n.moveFirst(e, h, osg::Vec3(4, 5, 6)); },
         [](SetState& s) {
             if (!s.points.empty()) s.points[0] = osg::Vec3(4, 5, 6);
         }},
        {"Feature.native_setColor",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_Feature_native_1setColor(e, nullptr, h, 0.25f, 0.5f, 0.75f,
                                                                1);
         },
         [](SetState& s) { s.color = osg::Vec4(0.25f, 0.5f, 0.75f, 1); }},
        {k + "addPoints(2 points)",
         [&n](JNIEnv* e, jlong h) {
             n.addPoints(e, nullptr, h, toJFloatArray(&gArray), kArrayOffset, 2);
         },
         [=](SetState& s) {
             for (const osg::Vec3& p : handedOver(0, 2))
                 s.points.push_back(p);
             resized(s);
         }},
        {k + "addPoints(5 points, from a buffer)",
         [&n](JNIEnv* e, jlong h) { n.addPoints(e, nullptr, h, toJBuffer(&gBuffer), 0, 5); },
         [=](SetState& s) {
             for (const osg::Vec3& p : handedOver(0, 5))
                 s.points.push_back(p);
             resized(s);
         }},
        {k + "setPoints(5 points)",
         [&n](JNIEnv* e, jlong h) {
             n.setPoints(e, nullptr, h, toJFloatArray(&gArray), kArrayOffset, 5);
         },
         [](SetState& s) {
             s.points = handedOver(0, 5);
             s.count = 5;
         }},
        {k + "setPoints(2 points, from a buffer)",
         [&n](JNIEnv* e, jlong h) { n.setPoints(e, nullptr, h, toJBuffer(&gBuffer), 3, 2); },
         [](SetState& s) {
             s.points = handedOver(1, 2);
             s.count = 2;
         }},
        {k + n.pixelSize, [&n](JNIEnv* e, jlong h) { n.setPixelSize(e, nullptr, h, 4.5f); },
         [](SetState& s) { s.pointSize = 4.5f; }},
        {k + "removePoints(1, 2)",
         [&n](JNIEnv* e, jlong h) { n.removePoints(e, nullptr, h, 1, 2); },
         [=](SetState& s) {
             if (s.points.size() < 3) return;
             s.points.erase(s.points.begin() + 1, s.points.begin() + 3);
             resized(s);
         }},
    };
    if (n.setRoundPoints)
        calls.push_back({k + "setRoundPoints",
                         [&n](JNIEnv* e, jlong h) { n.setRoundPoints(e, nullptr, h, JNI_TRUE); },
                         [](SetState& s) { s.round = roundedFrom(s.round); }});
    calls.push_back({"Feature.native_setBlending",
                     [](JNIEnv* e, jlong h) {
                         Java_zel_libvelk_features_Feature_native_1setBlending(e, nullptr, h,
                                                                               JNI_TRUE);
                     },
                     [](SetState& s) { s.round = blendedFrom(s.round); }});
    if (n.setPointBudget)
        calls.push_back({k + "setPointBudget",
                         [&n](JNIEnv* e, jlong h) { n.setPointBudget(e, nullptr, h, 2); },
                         [](SetState& s) { s.budget = 2; }});
    return calls;
}

/** What a cloud shows: its points and their colours, the count that primitive set 0 draws, the
 *  cloud's own colour and its point size. */
struct CloudState {
    std::vector<osg::Vec3> points;
    std::vector<osg::Vec4ub> colors;
    unsigned primitiveSets = 0;
    long count = -1;
    osg::Vec4 color;
    float pointSize = 0;
    std::string round;
    std::size_t budget = 0;

    bool operator==(const CloudState& o) const
    {
        return points == o.points && colors == o.colors && primitiveSets == o.primitiveSets &&
               count == o.count && color == o.color && pointSize == o.pointSize &&
               round == o.round && budget == o.budget;
    }
};

std::string describe(const CloudState& s)
{
    SetState asSet{s.points, s.primitiveSets, s.count, s.color, s.pointSize, s.round, s.budget};
    std::string out = describe(asSet) + "; colours " + std::to_string(s.colors.size()) + ":";
    for (const osg::Vec4ub& c : s.colors)
        out += " (" + std::to_string(c.r()) + "," + std::to_string(c.g()) + "," +
               std::to_string(c.b()) + "," + std::to_string(c.a()) + ")";
    return out;
}

PointCloud3D* cloudOf(jlong handle)
{
    return zel::libvelkfeatures::fromHandle<PointCloud3D>(handle);
}

CloudState cloudStateOf(jlong handle)
{
    CloudState s;
    osg::Geometry* g = geometryOf(handle);
    const osg::Vec3Array* v = static_cast<const osg::Vec3Array*>(g->getVertexArray());
    s.points.assign(v->begin(), v->end());
    const osg::Vec4ubArray* c = static_cast<const osg::Vec4ubArray*>(g->getColorArray());
    s.colors.assign(c->begin(), c->end());
    s.primitiveSets = g->getNumPrimitiveSets();
    if (s.primitiveSets > 0)
        if (const osg::DrawArrays* d = dynamic_cast<const osg::DrawArrays*>(g->getPrimitiveSet(0)))
            s.count = d->getCount();
    s.color = cloudOf(handle)->getColor();
    s.pointSize = cloudOf(handle)->getPointSize();
    s.round = roundOf(handle);
    s.budget = budgetOf(*g);
    return s;
}

/** Primitive set 0 never draws more points than there are, or than have colours. */
void expectDrawable(const CloudState& s, const std::string& where)
{
    expectDrawable(
        SetState{s.points, s.primitiveSets, s.count, s.color, s.pointSize, s.round, s.budget},
        where);
    EXPECT_EQ(s.colors.size(), s.points.size()) << where << ": " << describe(s);
}

jlong newPointCloud(JNIEnv* env, std::size_t points)
{
    jlong h = Java_zel_libvelk_features_PointCloud3D_native_1createPointCloud3D(env, nullptr);
    for (std::size_t i = 0; i < points; ++i)
        Java_zel_libvelk_features_PointCloud3D_native_1addColoredPoint(
            env, nullptr, h, float(i), 2.0f * i, -1.0f * i, 1, 0.5f, 0, 1);
    return h;
}

// Packed colours for the cloud's bulk natives: four bytes a point, as a byte[] or a direct buffer.
unsigned char gBytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
FakeFloats gByteArray{reinterpret_cast<float*>(gBytes), 20};

/** Packed colours first to first + count - 1 of gBytes. */
std::vector<osg::Vec4ub> bytesHandedOver(int first, int count)
{
    std::vector<osg::Vec4ub> out;
    for (int i = first; i < first + count; ++i)
        out.push_back(
            osg::Vec4ub(gBytes[4 * i], gBytes[4 * i + 1], gBytes[4 * i + 2], gBytes[4 * i + 3]));
    return out;
}

/** Float colours first to first + count - 1 of gFloats from float offset 3, packed. */
std::vector<osg::Vec4ub> floatsHandedOver(int first, int count)
{
    std::vector<osg::Vec4ub> out;
    for (int i = first; i < first + count; ++i) {
        const float* f = gFloats + 3 + 4 * i;
        out.push_back(PointCloud3D::pack(osg::Vec4(f[0], f[1], f[2], f[3])));
    }
    return out;
}

/** One native call on a cloud and what it does when it succeeds. */
struct CloudCall {
    const char* name;
    std::function<void(JNIEnv*, jlong)> call;
    std::function<void(CloudState&)> effect;
};

std::vector<CloudCall> cloudCalls()
{
    auto appended = [](CloudState& s, const std::vector<osg::Vec3>& p,
                       const std::vector<osg::Vec4ub>& c) {
        s.points.insert(s.points.end(), p.begin(), p.end());
        s.colors.insert(s.colors.end(), c.begin(), c.end());
        s.count = static_cast<long>(s.points.size());
    };
    auto replaced = [](CloudState& s, const std::vector<osg::Vec3>& p,
                       const std::vector<osg::Vec4ub>& c) {
        s.points = p;
        s.colors = c;
        s.count = static_cast<long>(s.points.size());
    };
    auto own = [](const CloudState& s, int n) {
        return std::vector<osg::Vec4ub>(n, PointCloud3D::pack(s.color));
    };
    return {
        {"PointCloud3D.native_addPoint",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_PointCloud3D_native_1addPoint(e, nullptr, h, 7, 8, 9);
         },
         [=](CloudState& s) { appended(s, {osg::Vec3(7, 8, 9)}, own(s, 1)); }},
        {"PointCloud3D.native_addColoredPoint",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_PointCloud3D_native_1addColoredPoint(e, nullptr, h, 7, 8, 9,
                                                                            0, 1, 0, 1);
         },
         [=](CloudState& s) { appended(s, {osg::Vec3(7, 8, 9)}, {osg::Vec4ub(0, 255, 0, 255)}); }},
        {"PointCloud3D.native_addPoints(2 points in the cloud's colour)",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_PointCloud3D_native_1addPoints(
                 e, nullptr, h, toJFloatArray(&gArray), kArrayOffset, nullptr, 0, false, 2);
         },
         [=](CloudState& s) { appended(s, handedOver(0, 2), own(s, 2)); }},
        {"PointCloud3D.native_addPoints(3 points, packed colours)",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_PointCloud3D_native_1addPoints(
                 e, nullptr, h, toJBuffer(&gBuffer), 0, toJBuffer(&gByteArray), 0, true, 3);
         },
         [=](CloudState& s) { appended(s, handedOver(0, 3), bytesHandedOver(0, 3)); }},
        {"PointCloud3D.native_addPoints(2 points, float colours)",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_PointCloud3D_native_1addPoints(
                 e, nullptr, h, toJFloatArray(&gArray), kArrayOffset, toJFloatArray(&gArray),
                 kArrayOffset, false, 2);
         },
         [=](CloudState& s) { appended(s, handedOver(0, 2), floatsHandedOver(0, 2)); }},
        {"PointCloud3D.native_setPoints(5 points, packed colours)",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_PointCloud3D_native_1setPoints(
                 e, nullptr, h, toJFloatArray(&gArray), kArrayOffset, toJBuffer(&gByteArray), 0,
                 true, 5);
         },
         [=](CloudState& s) { replaced(s, handedOver(0, 5), bytesHandedOver(0, 5)); }},
        {"PointCloud3D.native_setPoints(2 points in the cloud's colour)",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_PointCloud3D_native_1setPoints(
                 e, nullptr, h, toJBuffer(&gBuffer), 3, nullptr, 0, false, 2);
         },
         [=](CloudState& s) { replaced(s, handedOver(1, 2), own(s, 2)); }},
        {"PointCloud3D.native_removePoints(1, 2)",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_PointCloud3D_native_1removePoints(e, nullptr, h, 1, 2);
         },
         [](CloudState& s) {
             if (s.points.size() < 3) return;
             s.points.erase(s.points.begin() + 1, s.points.begin() + 3);
             s.colors.erase(s.colors.begin() + 1, s.colors.begin() + 3);
             s.count = static_cast<long>(s.points.size());
         }},
        {"PointCloud3D.native_setPointSize(4)",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_PointCloud3D_native_1setPointSize(e, nullptr, h, 4);
         },
         [](CloudState& s) { s.pointSize = 4; }},
        {"PointCloud3D.native_setRoundPoints",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_PointCloud3D_native_1setRoundPoints(e, nullptr, h, JNI_TRUE);
         },
         [](CloudState& s) { s.round = roundedFrom(s.round); }},
        {"Feature.native_setBlending",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_Feature_native_1setBlending(e, nullptr, h, JNI_TRUE);
         },
         [](CloudState& s) { s.round = blendedFrom(s.round); }},
        {"PointCloud3D.native_setPointBudget",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_PointCloud3D_native_1setPointBudget(e, nullptr, h, 2);
         },
         [](CloudState& s) { s.budget = 2; }},
    };
}

/** What a label shows, as far as the natives set it. */
struct TextState {
    std::vector<unsigned int> text;
    std::string font;
    osg::Vec4 color, backdropColor;
    osg::Vec3 position;
    float height = 0, maxWidth = 0, maxHeight = 0, backdropH = 0, backdropV = 0;
    int sizeMode = 0, layout = 0, alignment = 0, axis = 0, backdrop = 0;
    bool autoRotate = false;
    // The label's own state set, as roundOf() reads it.
    std::string blending;

    bool operator==(const TextState& o) const
    {
        return text == o.text && font == o.font && color == o.color &&
               backdropColor == o.backdropColor && position == o.position && height == o.height &&
               maxWidth == o.maxWidth && maxHeight == o.maxHeight && backdropH == o.backdropH &&
               backdropV == o.backdropV && sizeMode == o.sizeMode && layout == o.layout &&
               alignment == o.alignment && axis == o.axis && backdrop == o.backdrop &&
               autoRotate == o.autoRotate && blending == o.blending;
    }
};

std::string describe(const TextState& s)
{
    std::string t(s.text.begin(), s.text.end());
    return "{text \"" + t + "\", font \"" + s.font + "\", height " + std::to_string(s.height) +
           ", max " + std::to_string(s.maxWidth) + "x" + std::to_string(s.maxHeight) + ", mode " +
           std::to_string(s.sizeMode) + ", layout " + std::to_string(s.layout) + ", alignment " +
           std::to_string(s.alignment) + ", axis " + std::to_string(s.axis) + ", backdrop " +
           std::to_string(s.backdrop) + " (" + std::to_string(s.backdropH) + "," +
           std::to_string(s.backdropV) + "), auto-rotate " + std::to_string(s.autoRotate) +
           ", colour r " + std::to_string(s.color.r()) + ", backdrop colour r " +
           std::to_string(s.backdropColor.r()) + ", position x " + std::to_string(s.position.x()) +
           ", state {" + s.blending + "}}";
}

TextState stateOfText(jlong handle)
{
    const osgText::Text* t = textOf(handle);
    TextState s;
    s.text.assign(t->getText().begin(), t->getText().end());
    s.font = t->getFont() ? t->getFont()->getFileName() : std::string("(default)");
    s.color = t->getColor();
    s.backdropColor = t->getBackdropColor();
    s.position = t->getPosition();
    s.height = t->getCharacterHeight();
    s.maxWidth = t->getMaximumWidth();
    s.maxHeight = t->getMaximumHeight();
    s.backdropH = t->getBackdropHorizontalOffset();
    s.backdropV = t->getBackdropVerticalOffset();
    s.sizeMode = t->getCharacterSizeMode();
    s.layout = t->getLayout();
    s.alignment = t->getAlignment();
    s.axis = t->getAxisAlignment();
    s.backdrop = t->getBackdropType();
    s.autoRotate = t->getAutoRotateToScreen();
    s.blending = roundOf(handle);
    return s;
}

/** One Text native and what it does when it succeeds. */
struct TextCall {
    const char* name;
    std::function<void(JNIEnv*, jlong)> call;
    std::function<void(TextState&)> effect;
};

FakeString gLongText{kLongText};
// What a label shows before the call under test, so that native_setText changes it and lays it out.
FakeString gEarlierText{"an earlier label, of other characters: 0123456789"};
FakeString gFont{kFont};

std::vector<TextCall> textCalls()
{
    using namespace osgText;
    return {
        {"Text.native_setText",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_Text_native_1setText(e, nullptr, h, toJString(&gLongText));
         },
         [](TextState& s) {
             s.text.assign(kLongTextCodePoints,
                           kLongTextCodePoints +
                               std::char_traits<char32_t>::length(kLongTextCodePoints));
         }},
        {"Text.native_setFont",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_Text_native_1setFont(e, nullptr, h, toJString(&gFont));
         },
         [](TextState& s) { s.font = kFont; }},
        {"Feature.native_setColor",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_Feature_native_1setColor(e, nullptr, h, 0.5f, 0.25f, 1,
                                                                0.75f);
         },
         [](TextState& s) { s.color = osg::Vec4(0.5f, 0.25f, 1, 0.75f); }},
        {"Text.native_setCharacterSize",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_Text_native_1setCharacterSize(e, nullptr, h, 3.5f);
         },
         [](TextState& s) { s.height = 3.5f; }},
        {"Text.native_setCharacterSizeMode",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_Text_native_1setCharacterSizeMode(e, nullptr, h,
                                                                         Text::SCREEN_COORDS);
         },
         [](TextState& s) { s.sizeMode = Text::SCREEN_COORDS; }},
        {"Text.native_setMaximumWidth",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_Text_native_1setMaximumWidth(e, nullptr, h, 4);
         },
         [](TextState& s) { s.maxWidth = 4; }},
        {"Text.native_setMaximumHeight",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_Text_native_1setMaximumHeight(e, nullptr, h, 2);
         },
         [](TextState& s) { s.maxHeight = 2; }},
        {"Text.native_setLayout",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_Text_native_1setLayout(e, nullptr, h, Text::VERTICAL);
         },
         [](TextState& s) { s.layout = Text::VERTICAL; }},
        {"Text.native_setAlignment",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_Text_native_1setAlignment(e, nullptr, h,
                                                                 Text::CENTER_CENTER);
         },
         [](TextState& s) { s.alignment = Text::CENTER_CENTER; }},
        {"Text.native_setAxisAlignment",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_Text_native_1setAxisAlignment(e, nullptr, h, Text::XZ_PLANE);
         },
         [](TextState& s) { s.axis = Text::XZ_PLANE; }},
        {"Text.native_setAutoRotateToScreen",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_Text_native_1setAutoRotateToScreen(e, nullptr, h, JNI_TRUE);
         },
         [](TextState& s) { s.autoRotate = true; }},
        {"Text.native_setBackdropType",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_Text_native_1setBackdropType(e, nullptr, h, Text::OUTLINE);
         },
         [](TextState& s) { s.backdrop = Text::OUTLINE; }},
        {"Text.native_setBackdropOffset",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_Text_native_1setBackdropOffset(e, nullptr, h, 0.125f,
                                                                      0.0625f);
         },
         [](TextState& s) {
             s.backdropH = 0.125f;
             s.backdropV = 0.0625f;
         }},
        {"Text.native_setBackdropColor",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_Text_native_1setBackdropColor(e, nullptr, h, 1, 0, 0.5f, 1);
         },
         [](TextState& s) { s.backdropColor = osg::Vec4(1, 0, 0.5f, 1); }},
        {"Text.native_setPosition",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_Text_native_1setPosition(e, nullptr, h, 1, -2, 3);
         },
         [](TextState& s) { s.position = osg::Vec3(1, -2, 3); }},
        {"Feature.native_setBlending (Text)",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_Feature_native_1setBlending(e, nullptr, h, JNI_TRUE);
         },
         [](TextState& s) { s.blending = kBlending; }},
        // The string getters build the Java string's bytes first: they change nothing.
        {"Text.native_getText",
         [](JNIEnv* e, jlong h) { Java_zel_libvelk_features_Text_native_1getText(e, nullptr, h); },
         [](TextState&) {}},
        {"Text.native_getFont",
         [](JNIEnv* e, jlong h) { Java_zel_libvelk_features_Text_native_1getFont(e, nullptr, h); },
         [](TextState&) {}},
    };
}

/** Failures injected over the whole program, printed at its end. */
struct Tally {
    long natives = 0;
    long calls = 0;
    long absorbed = 0;
    ~Tally()
    {
        std::printf(
            "allocation failures injected: %ld, over %ld native calls of %ld natives; %ld of "
            "them absorbed inside OpenSceneGraph without an exception\n",
            hooks().injectedTotal, calls, natives, absorbed);
    }
} tally;

// Every sweep runs twice. The first pass may leave objects in caches of OpenSceneGraph that a
// failure sent down another path (a state set cached under a key whose text the failure cut
// short); the second pass meets the same caches, so there every call must give back exactly
// what it allocated. A real leak shows in both passes.
const int kPasses = 2;

std::string run(const std::string& name, int pass, long k)
{
    return name + " (pass " + std::to_string(pass) + ") with allocation " + std::to_string(k) +
           " failing";
}

class AllocationFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        // OpenSceneGraph and osgText build shared objects on first use (the default font, the
        // font of a file, glyphs, state sets): build them all once before anything is counted.
        JNIEnv* env = jni.env();
        void* frame[1];
        backtrace(frame, 1); // loads the unwinder before it is needed under a failure
        jlong p = Java_zel_libvelk_features_Point3D_native_1createPoint3D(env, nullptr);
        dispose(env, p);
        for (const VertexNatives* n : kVertexKinds) {
            jlong s = newVertices(env, *n, 9);
            for (const SetCall& c : setCalls(*n))
                c.call(env, s);
            dispose(env, s);
        }
        jlong cloud = newPointCloud(env, 9);
        for (const CloudCall& c : cloudCalls())
            c.call(env, cloud);
        dispose(env, cloud);
        jlong t = Java_zel_libvelk_features_Text_native_1createText(env, nullptr);
        for (const TextCall& c : textCalls())
            c.call(env, t);
        dispose(env, t);
        jni.clear();
    }

    /** After a call in which an allocation failed: exactly one OutOfMemoryError. */
    void expectOutOfMemory(const std::string& where)
    {
        EXPECT_EQ(jni.throwNew, 1) << where << ": Java exceptions raised";
        EXPECT_STREQ(jni.thrownClass, kOutOfMemory) << where;
    }

    void expectNoException(const std::string& where)
    {
        EXPECT_EQ(jni.throwNew, 0) << where << ": raised " << jni.thrownClass;
    }

    /** Runs each call on a node made by make(size) of every size, with each of its allocations
     *  failing in turn: a failed call leaves the node as read() saw it, raises one
     *  OutOfMemoryError and does its work when called again; nothing is left allocated. */
    template <class Call, class Make, class Read>
    void sweepKeepsTheNodeUnchangedAndUsable(const std::vector<Call>& calls, Make make, Read read)
    {
        JNIEnv* env = jni.env();
        // Sizes at which the vertex array is full (1, 2, 4, 8) and has room (0, 3).
        const std::size_t sizes[] = {0, 1, 2, 3, 4, 8};
        for (const Call& c : calls) {
            ++tally.natives;
            long injected = 0;
            for (int pass = 1; pass <= kPasses; ++pass) {
                for (std::size_t size : sizes) {
                    for (long k = 1;; ++k) {
                        const std::string where =
                            run(c.name, pass, k) + " on " + std::to_string(size) + " points";
                        const long before = live();
                        bool failed;
                        {
                            jlong h = make(env, size);
                            const auto initial = read(h);
                            auto done = initial;
                            c.effect(done);
                            jni.clear();
                            ++tally.calls;
                            failed = withFailingAllocation(k, [&] { c.call(env, h); });
                            const auto after = read(h);
                            expectDrawable(after, where);
                            if (failed) {
                                ++injected;
                                expectOutOfMemory(where);
                                EXPECT_EQ(after, initial)
                                    << where << ": the node changed\n  before " << describe(initial)
                                    << "\n  after  " << describe(after);
                                // Still usable: the same call without a failure does its work.
                                jni.clear();
                                c.call(env, h);
                                expectNoException(where + ", then again");
                                const auto retried = read(h);
                                EXPECT_EQ(retried, done)
                                    << where << ", then again: expected " << describe(done)
                                    << ", got " << describe(retried);
                            } else {
                                expectNoException(where);
                                EXPECT_EQ(after, done) << where << ": expected " << describe(done)
                                                       << ", got " << describe(after);
                            }
                            dispose(env, h);
                        }
                        if (pass == kPasses) {
                            EXPECT_EQ(live(), before)
                                << where << ": blocks left allocated after dispose";
                        }
                        if (!failed) break;
                    }
                }
            }
            std::printf("%s: %ld allocation failures injected\n", std::string(c.name).c_str(),
                        injected);
        }
    }

    FakeJniEnv jni;
};

TEST_F(AllocationFailure, CreateReturnsZeroWithOutOfMemoryAndLeavesNothing)
{
    struct Create {
        std::string name;
        velktest::CreateNative create;
    };
    std::vector<Create> creates;
    velktest::forEachKind([&](auto* kind) {
        using Kind = velktest::KindOf<std::remove_pointer_t<decltype(kind)>>;
        creates.push_back({std::string("native_create") + Kind::name, Kind::create});
    });
    JNIEnv* env = jni.env();
    for (const Create& c : creates) {
        ++tally.natives;
        long injected = 0;
        for (int pass = 1; pass <= kPasses; ++pass) {
            for (long k = 1;; ++k) {
                const std::string where = run(c.name.c_str(), pass, k);
                const long before = live();
                jlong h = 0;
                jni.clear();
                ++tally.calls;
                bool failed = withFailingAllocation(k, [&] { h = c.create(env, nullptr); });
                if (failed) {
                    ++injected;
                    EXPECT_EQ(h, 0) << where;
                    expectOutOfMemory(where);
                    if (h != 0) dispose(env, h);
                    if (pass == kPasses) {
                        EXPECT_EQ(live(), before) << where << ": blocks left allocated";
                    }
                    continue;
                }
                expectNoException(where);
                ASSERT_NE(h, 0) << where;
                EXPECT_EQ(fromHandle<osg::Referenced>(h)->referenceCount(), 1) << where;
                dispose(env, h);
                EXPECT_EQ(live(), before) << c.name << ": blocks left after create and dispose";
                break;
            }
        }
        EXPECT_GT(injected, 0) << c.name << " allocates, so some allocation must have failed";
        std::printf("%s: %ld allocation failures injected\n", c.name.c_str(), injected);
    }
}

TEST_F(AllocationFailure, PointSet3DCallsKeepTheSetUnchangedAndUsable)
{
    sweepKeepsTheNodeUnchangedAndUsable(setCalls(kPointSetNatives), newPointSet, stateOf);
}

TEST_F(AllocationFailure, Polyline3DCallsKeepTheLineUnchangedAndUsable)
{
    sweepKeepsTheNodeUnchangedAndUsable(
        setCalls(kPolylineNatives),
        [](JNIEnv* env, std::size_t points) { return newVertices(env, kPolylineNatives, points); },
        stateOf);
}

TEST_F(AllocationFailure, PointCloud3DCallsKeepTheCloudUnchangedAndUsable)
{
    sweepKeepsTheNodeUnchangedAndUsable(cloudCalls(), newPointCloud, cloudStateOf);
}

TEST_F(AllocationFailure, TextCallsRaiseOutOfMemoryAndStayUsable)
{
    JNIEnv* env = jni.env();
    for (const TextCall& c : textCalls()) {
        ++tally.natives;
        long injected = 0, absorbed = 0, osgLeaks = 0;
        for (int pass = 1; pass <= kPasses; ++pass) {
            for (long k = 1;; ++k) {
                const std::string where = run(c.name, pass, k);
                const long before = live();
                bool failed;
                char site[sizeof gSite] = "";
                {
                    // A label with text, so that every change lays glyphs out.
                    jlong h = Java_zel_libvelk_features_Text_native_1createText(env, nullptr);
                    Java_zel_libvelk_features_Text_native_1setText(env, nullptr, h,
                                                                   toJString(&gEarlierText));
                    TextState done = stateOfText(h);
                    c.effect(done);
                    jni.clear();
                    ++tally.calls;
                    failed = withFailingAllocation(k, [&] { c.call(env, h); });
                    std::memcpy(site, gSite, sizeof site);
                    EXPECT_EQ(jni.outstanding(), 0u)
                        << where << ": string characters not given back";
                    EXPECT_FALSE(jni.releasedUnknownPointer)
                        << where << ": characters released twice or not handed out";
                    if (failed && jni.throwNew == 0) {
                        // osgText formats some keys with a std::ostringstream, which swallows
                        // the failure; the call then completes as if nothing had happened.
                        ++injected;
                        ++absorbed;
                        ++tally.absorbed;
                        const TextState after = stateOfText(h);
                        EXPECT_EQ(after, done) << where << ", absorbed: expected " << describe(done)
                                               << ", got " << describe(after);
                    } else if (failed) {
                        ++injected;
                        expectOutOfMemory(where);
                        jni.clear();
                        c.call(env, h);
                        expectNoException(where + ", then again");
                        const TextState retried = stateOfText(h);
                        EXPECT_EQ(retried, done) << where << ", then again: expected "
                                                 << describe(done) << ", got " << describe(retried);
                    } else {
                        expectNoException(where);
                        const TextState after = stateOfText(h);
                        EXPECT_EQ(after, done) << where << ": expected " << describe(done)
                                               << ", got " << describe(after);
                    }
                    dispose(env, h);
                }
                if (pass == kPasses && live() != before && failed &&
                    std::strncmp(site, "libosg", 6) == 0) {
                    // Some OpenSceneGraph code loses blocks when an allocation of its own fails
                    // halfway (osg::BufferData::setBufferObject keeps a buffer object that never
                    // got the data listed). That is beyond this library, so it is counted and
                    // shown rather than failed; blocks that nothing reaches any more are still
                    // reported by the leak checker of the sanitizer build.
                    ++osgLeaks;
                    std::printf("%s: %ld blocks lost under %s\n", where.c_str(), live() - before,
                                site);
                } else if (pass == kPasses) {
                    EXPECT_EQ(live(), before)
                        << where << ": blocks left allocated after dispose; the "
                        << "failed allocation came from " << site;
                }
                if (!failed) break;
            }
        }
        std::printf("%s: %ld allocation failures injected (%ld absorbed inside osgText, %ld with "
                    "blocks lost inside OpenSceneGraph)\n",
                    c.name, injected, absorbed, osgLeaks);
    }
}

/** The natives of a single point that allocate, each with the point size and the state it
 *  leaves; setup, when there is one, runs on the new point before allocations may fail. */
struct PointCall {
    const char* name;
    std::function<void(JNIEnv*, jlong)> call;
    float pointSize;
    std::string round;
    std::function<void(JNIEnv*, jlong)> setup = nullptr;
};

void roundPoint(JNIEnv* e, jlong h)
{
    Java_zel_libvelk_features_Point3D_native_1setRoundPoints(e, nullptr, h, JNI_TRUE);
}

void blendingFeature(JNIEnv* e, jlong h)
{
    Java_zel_libvelk_features_Feature_native_1setBlending(e, nullptr, h, JNI_TRUE);
}

std::vector<PointCall> pointCalls()
{
    return {
        {"Point3D.native_setPointSize",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_Point3D_native_1setPointSize(e, nullptr, h, 4.5f);
         },
         4.5f, ""},
        {"Point3D.native_setRoundPoints",
         [](JNIEnv* e, jlong h) {
             Java_zel_libvelk_features_Point3D_native_1setRoundPoints(e, nullptr, h, JNI_TRUE);
         },
         0.0f, kRound},
        {"Feature.native_setBlending (Point3D)", blendingFeature, 0.0f, kBlending},
        // Round points that blend draw with a disc sprite, whichever switch comes second.
        {"Feature.native_setBlending (round Point3D)", blendingFeature, 0.0f, kRoundAndBlending,
         roundPoint},
        {"Point3D.native_setRoundPoints (blending)", roundPoint, 0.0f, kRoundAndBlending,
         blendingFeature},
    };
}

TEST_F(AllocationFailure, Point3DCallsKeepThePointUnchangedAndUsable)
{
    JNIEnv* env = jni.env();
    for (const PointCall& c : pointCalls()) {
        ++tally.natives;
        long injected = 0;
        for (int pass = 1; pass <= kPasses; ++pass) {
            for (long k = 1;; ++k) {
                const std::string where = run(c.name, pass, k);
                const long before = live();
                bool failed;
                {
                    jlong h = Java_zel_libvelk_features_Point3D_native_1createPoint3D(env, nullptr);
                    if (c.setup) c.setup(env, h);
                    const float initial = pointSizeOf(h);
                    const std::string initialRound = roundOf(h);
                    jni.clear();
                    ++tally.calls;
                    failed = withFailingAllocation(k, [&] { c.call(env, h); });
                    if (failed) {
                        ++injected;
                        expectOutOfMemory(where);
                        EXPECT_EQ(pointSizeOf(h), initial) << where << ": the point size changed";
                        EXPECT_EQ(roundOf(h), initialRound) << where << ": round points changed";
                        jni.clear();
                        c.call(env, h);
                        expectNoException(where + ", then again");
                    } else {
                        expectNoException(where);
                    }
                    EXPECT_EQ(pointSizeOf(h), c.pointSize) << where;
                    EXPECT_EQ(roundOf(h), c.round) << where;
                    dispose(env, h);
                }
                if (pass == kPasses) {
                    EXPECT_EQ(live(), before)
                        << where
                        << ": blocks left allocated after dispose; the failed allocation came from "
                        << gSite;
                }
                if (!failed) break;
            }
        }
        std::printf("%s: %ld allocation failures injected\n", c.name, injected);
    }
}

/** A native call on features made beforehand. */
struct PlainCall {
    std::string name;
    std::function<void()> call;
};

/** The natives that never allocate, on made: one feature of each kind, by kind name, the set
 *  with points and the label with text. They end with the dispose of every one of them. */
std::vector<PlainCall> nonAllocatingCalls(JNIEnv* env, const std::map<std::string, jlong>& made)
{
    auto of = [&](const char* kind) { return made.count(kind) ? made.at(kind) : jlong(0); };
    const jlong p = of("Point3D"), s = of("PointSet3D"), c = of("PointCloud3D"), t = of("Text");
    const jlong l = of("Polyline3D");
    std::vector<PlainCall> calls = {
        {"Polyline3D.native_getNumPoints",
         [=] { Java_zel_libvelk_features_Polyline3D_native_1getNumPoints(env, nullptr, l); }},
        {"Polyline3D.native_setPointPositions",
         [=] {
             Java_zel_libvelk_features_Polyline3D_native_1setPointPositions(
                 env, nullptr, l, 1, toJFloatArray(&gArray), kArrayOffset, 2);
         }},
        {"Polyline3D.native_setPointPositions from a buffer",
         [=] {
             Java_zel_libvelk_features_Polyline3D_native_1setPointPositions(
                 env, nullptr, l, 0, toJBuffer(&gBuffer), 0, 3);
         }},
        {"Polyline3D.native_getPoints",
         [=] {
             Java_zel_libvelk_features_Polyline3D_native_1getPoints(env, nullptr, l, 0,
                                                                    toJFloatArray(&gRead), 0, 3);
         }},
        {"Polyline3D.native_getPoints from a buffer",
         [=] {
             Java_zel_libvelk_features_Polyline3D_native_1getPoints(env, nullptr, l, 1,
                                                                    toJBuffer(&gRead), 0, 2);
         }},
        {"Polyline3D.native_getLineWidth",
         [=] { Java_zel_libvelk_features_Polyline3D_native_1getLineWidth(env, nullptr, l); }},
        {"Polyline3D.native_nearestPoint",
         [=] {
             Java_zel_libvelk_features_Polyline3D_native_1nearestPoint(env, nullptr, l, 0, 0, 0, 1,
                                                                       1, 1, 2);
         }},
        {"NativeLibrary.native_version",
         [=] { Java_zel_libvelk_features_NativeLibrary_native_1version(env, nullptr); }},
        {"Point3D.native_setPosition",
         [=] { Java_zel_libvelk_features_Point3D_native_1setPosition(env, nullptr, p, 1, 2, 3); }},
        {"Feature.native_setColor (Point3D)",
         [=] { Java_zel_libvelk_features_Feature_native_1setColor(env, nullptr, p, 1, 0, 0, 1); }},
        {"PointSet3D.native_getNumPoints",
         [=] { Java_zel_libvelk_features_PointSet3D_native_1getNumPoints(env, nullptr, s); }},
        {"PointSet3D.native_setPointPositions",
         [=] {
             Java_zel_libvelk_features_PointSet3D_native_1setPointPositions(
                 env, nullptr, s, 1, toJFloatArray(&gArray), kArrayOffset, 2);
         }},
        {"PointSet3D.native_setPointPositions (a buffer)",
         [=] {
             Java_zel_libvelk_features_PointSet3D_native_1setPointPositions(
                 env, nullptr, s, 0, toJBuffer(&gBuffer), 0, 3);
         }},
        {"PointSet3D.native_getPoints",
         [=] {
             Java_zel_libvelk_features_PointSet3D_native_1getPoints(env, nullptr, s, 0,
                                                                    toJFloatArray(&gRead), 0, 3);
         }},
        {"PointSet3D.native_getPoints (a buffer)",
         [=] {
             Java_zel_libvelk_features_PointSet3D_native_1getPoints(env, nullptr, s, 1,
                                                                    toJBuffer(&gRead), 0, 2);
         }},
        {"Feature.native_getColor (PointSet3D)",
         [=] {
             Java_zel_libvelk_features_Feature_native_1getColor(env, nullptr, s,
                                                                toJFloatArray(&gRead), 2);
         }},
        {"Point3D.native_getPosition",
         [=] {
             Java_zel_libvelk_features_Point3D_native_1getPosition(env, nullptr, p,
                                                                   toJFloatArray(&gRead), 0);
         }},
        {"Point3D.native_getPointSize",
         [=] { Java_zel_libvelk_features_Point3D_native_1getPointSize(env, nullptr, p); }},
        {"Point3D.native_getRoundPoints",
         [=] { Java_zel_libvelk_features_Point3D_native_1getRoundPoints(env, nullptr, p); }},
        {"Feature.native_getBlending (Point3D)",
         [=] { Java_zel_libvelk_features_Feature_native_1getBlending(env, nullptr, p); }},
        {"Feature.native_getBlending (Text)",
         [=] { Java_zel_libvelk_features_Feature_native_1getBlending(env, nullptr, t); }},
        {"PointSet3D.native_getRoundPoints",
         [=] { Java_zel_libvelk_features_PointSet3D_native_1getRoundPoints(env, nullptr, s); }},
        {"PointSet3D.native_getPointSize",
         [=] { Java_zel_libvelk_features_PointSet3D_native_1getPointSize(env, nullptr, s); }},
        {"PointSet3D.native_getPointBudget",
         [=] { Java_zel_libvelk_features_PointSet3D_native_1getPointBudget(env, nullptr, s); }},
        {"Text.native_getCharacterHeight",
         [=] { Java_zel_libvelk_features_Text_native_1getCharacterHeight(env, nullptr, t); }},
        {"Text.native_getCharacterAspectRatio",
         [=] { Java_zel_libvelk_features_Text_native_1getCharacterAspectRatio(env, nullptr, t); }},
        {"Text.native_getCharacterSizeMode",
         [=] { Java_zel_libvelk_features_Text_native_1getCharacterSizeMode(env, nullptr, t); }},
        {"Text.native_getMaximumWidth",
         [=] { Java_zel_libvelk_features_Text_native_1getMaximumWidth(env, nullptr, t); }},
        {"Text.native_getMaximumHeight",
         [=] { Java_zel_libvelk_features_Text_native_1getMaximumHeight(env, nullptr, t); }},
        {"Text.native_getLayout",
         [=] { Java_zel_libvelk_features_Text_native_1getLayout(env, nullptr, t); }},
        {"Text.native_getAlignment",
         [=] { Java_zel_libvelk_features_Text_native_1getAlignment(env, nullptr, t); }},
        {"Text.native_getAxisAlignment",
         [=] { Java_zel_libvelk_features_Text_native_1getAxisAlignment(env, nullptr, t); }},
        {"Text.native_getBackdropType",
         [=] { Java_zel_libvelk_features_Text_native_1getBackdropType(env, nullptr, t); }},
        {"Text.native_getBackdropColor",
         [=] {
             Java_zel_libvelk_features_Text_native_1getBackdropColor(env, nullptr, t,
                                                                     toJFloatArray(&gRead), 1);
         }},
        {"Text.native_getAutoRotateToScreen",
         [=] { Java_zel_libvelk_features_Text_native_1getAutoRotateToScreen(env, nullptr, t); }},
        {"Text.native_getBackdropOffset",
         [=] {
             Java_zel_libvelk_features_Text_native_1getBackdropOffset(env, nullptr, t,
                                                                      toJFloatArray(&gRead), 2);
         }},
        {"Text.native_getPosition",
         [=] {
             Java_zel_libvelk_features_Text_native_1getPosition(env, nullptr, t,
                                                                toJFloatArray(&gRead), 0);
         }},
        {"PointSet3D.native_nearestPoint",
         [=] {
             Java_zel_libvelk_features_PointSet3D_native_1nearestPoint(env, nullptr, s, 0, 0, 0, 1,
                                                                       1, 1, 2);
         }},
        {"PointCloud3D.native_getNumPoints",
         [=] { Java_zel_libvelk_features_PointCloud3D_native_1getNumPoints(env, nullptr, c); }},
        {"PointCloud3D.native_setPointColor",
         [=] {
             Java_zel_libvelk_features_PointCloud3D_native_1setPointColor(env, nullptr, c, 1, 0, 0,
                                                                          1, 1);
         }},
        {"Feature.native_setColor (PointCloud3D)",
         [=] { Java_zel_libvelk_features_Feature_native_1setColor(env, nullptr, c, 0, 1, 1, 1); }},
        {"PointCloud3D.native_setPointPositions",
         [=] {
             Java_zel_libvelk_features_PointCloud3D_native_1setPointPositions(
                 env, nullptr, c, 1, toJFloatArray(&gArray), kArrayOffset, 2);
         }},
        {"PointCloud3D.native_setPointColors (bytes)",
         [=] {
             Java_zel_libvelk_features_PointCloud3D_native_1setPointColors(
                 env, nullptr, c, 0, toJBuffer(&gByteArray), 0, true, 3);
         }},
        {"PointCloud3D.native_setPointColors (floats)",
         [=] {
             Java_zel_libvelk_features_PointCloud3D_native_1setPointColors(
                 env, nullptr, c, 1, toJFloatArray(&gArray), kArrayOffset, false, 2);
         }},
        {"PointCloud3D.native_getPoints",
         [=] {
             Java_zel_libvelk_features_PointCloud3D_native_1getPoints(env, nullptr, c, 0,
                                                                      toJFloatArray(&gRead), 0, 3);
         }},
        {"PointCloud3D.native_getPointColors",
         [=] {
             Java_zel_libvelk_features_PointCloud3D_native_1getPointColors(
                 env, nullptr, c, 1, toJFloatArray(&gRead), 0, false, 2);
         }},
        {"PointCloud3D.native_getPointSize",
         [=] { Java_zel_libvelk_features_PointCloud3D_native_1getPointSize(env, nullptr, c); }},
        {"PointCloud3D.native_getPointBudget",
         [=] { Java_zel_libvelk_features_PointCloud3D_native_1getPointBudget(env, nullptr, c); }},
        {"PointCloud3D.native_getRoundPoints",
         [=] { Java_zel_libvelk_features_PointCloud3D_native_1getRoundPoints(env, nullptr, c); }},
        {"PointCloud3D.native_nearestPoint",
         [=] {
             Java_zel_libvelk_features_PointCloud3D_native_1nearestPoint(env, nullptr, c, 0, 0, 0,
                                                                         1, 1, 1, 2);
         }},
    };
    for (const auto& [kind, h] : made)
        calls.push_back(
            {"Feature.native_dispose (" + kind + ")", [env, h = h] { dispose(env, h); }});
    return calls;
}

/** The natives that take a Java string, which the JVM may fail to supply. */
using StringNative = void (*)(JNIEnv*, jclass, jlong, jstring);
const std::pair<const char*, StringNative> kStringNatives[] = {
    {"Text.native_setText", &Java_zel_libvelk_features_Text_native_1setText},
    {"Text.native_setFont", &Java_zel_libvelk_features_Text_native_1setFont},
};

TEST_F(AllocationFailure, NativesThatDoNotAllocate)
{
    // These never allocate, so there is nothing to fail; dispose must not, since it cannot report.
    JNIEnv* env = jni.env();
    std::map<std::string, jlong> made;
    velktest::forEachKind([&](auto* kind) {
        using Kind = velktest::KindOf<std::remove_pointer_t<decltype(kind)>>;
        made[Kind::name] = Kind::create(env, nullptr);
    });
    for (int i = 0; i < 3; ++i)
        Java_zel_libvelk_features_PointSet3D_native_1addPoint(env, nullptr, made.at("PointSet3D"),
                                                              float(i), 2.0f * i, -1.0f * i);
    for (int i = 0; i < 3; ++i)
        Java_zel_libvelk_features_PointCloud3D_native_1addPoint(
            env, nullptr, made.at("PointCloud3D"), float(i), 1, 2);
    for (int i = 0; i < 3; ++i)
        Java_zel_libvelk_features_Polyline3D_native_1addPoint(env, nullptr, made.at("Polyline3D"),
                                                              float(i), 1, 2);
    Java_zel_libvelk_features_Text_native_1setText(env, nullptr, made.at("Text"),
                                                   toJString(&gLongText));
    for (const PlainCall& c : nonAllocatingCalls(env, made)) {
        ++tally.natives;
        ++tally.calls;
        jni.clear();
        EXPECT_EQ(allocationsOf(c.call), 0) << c.name << " allocated";
        expectNoException(c.name);
    }
}

/** Every native the library exports is called by one of the tables above, or by the sweep of the
 *  create natives over the list of kinds, and every native the tables name is exported. */
TEST(AllocationFailureTables, EveryExportedNativeIsInATable)
{
    std::set<std::string> called;
    auto add = [&](const std::string& row) {
        called.insert(row.substr(0, row.find_first_of("( ")));
    };
    std::map<std::string, jlong> none; // the calls are named, never made
    velktest::forEachKind([&](auto* kind) {
        using Kind = velktest::KindOf<std::remove_pointer_t<decltype(kind)>>;
        add(velktest::createNativeOf(Kind::name));
        none[Kind::name] = 0;
    });
    for (const VertexNatives* n : kVertexKinds)
        for (const SetCall& c : setCalls(*n))
            add(c.name);
    for (const CloudCall& c : cloudCalls())
        add(c.name);
    for (const TextCall& c : textCalls())
        add(c.name);
    for (const PointCall& c : pointCalls())
        add(c.name);
    for (const PlainCall& c : nonAllocatingCalls(nullptr, none))
        add(c.name);
    for (const auto& n : kStringNatives)
        add(n.first);

    const std::set<std::string> exported = velktest::exportedNatives();
    std::set<std::string> missing, unknown;
    std::set_difference(exported.begin(), exported.end(), called.begin(), called.end(),
                        std::inserter(missing, missing.end()));
    std::set_difference(called.begin(), called.end(), exported.begin(), exported.end(),
                        std::inserter(unknown, unknown.end()));
    EXPECT_TRUE(missing.empty()) << "exported natives that no table calls:"
                                 << velktest::lines(missing);
    EXPECT_TRUE(unknown.empty()) << "natives in the tables that the library does not export:"
                                 << velktest::lines(unknown);
}

/** Every kind has a sweep of its own: a test AllocationFailure.<Kind>Calls... that fails each
 *  allocation of its natives in turn. The tables above may name a kind's natives with no test
 *  sweeping them; this holds the sweeps, as registered with the test runner (whatever a filter
 *  runs), against the list of kinds, itself held against what the library exports. */
TEST(AllocationFailureTables, EveryKindHasASweep)
{
    std::set<std::string> sweeps;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        if (std::string(suite.name()) != "AllocationFailure") continue;
        for (int j = 0; j < suite.total_test_count(); ++j)
            sweeps.insert(suite.GetTestInfo(j)->name());
    }
    velktest::forEachKind([&](auto* kind) {
        using Kind = velktest::KindOf<std::remove_pointer_t<decltype(kind)>>;
        const std::string prefix = std::string(Kind::name) + "Calls";
        const auto found = sweeps.lower_bound(prefix);
        EXPECT_TRUE(found != sweeps.end() && found->compare(0, prefix.size(), prefix) == 0)
            << "the kind " << Kind::name << " has no allocation sweep: add to "
            << "allocation_failure_test.cpp a TEST_F(AllocationFailure, " << prefix
            << "...) that runs sweepKeepsTheNodeUnchangedAndUsable (or a loop of its own) over "
            << "its natives that allocate; the tests of AllocationFailure: "
            << velktest::lines(sweeps);
    });
}

TEST_F(AllocationFailure, StringTheJvmCannotSupplyRaisesNothingOfItsOwn)
{
    // The JVM answers GetStringUTFChars with null and its own pending OutOfMemoryError: the
    // native adds no exception of its own, releases nothing and the label stays usable.
    JNIEnv* env = jni.env();
    jlong h = Java_zel_libvelk_features_Text_native_1createText(env, nullptr);
    Java_zel_libvelk_features_Text_native_1setText(env, nullptr, h, toJString(&gLongText));
    for (const auto& n : kStringNatives) {
        jni.clear();
        jni.failGetStringUTFChars = true;
        FakeString other{"something else entirely, and long"};
        n.second(env, nullptr, h, toJString(&other));
        jni.failGetStringUTFChars = false;
        EXPECT_EQ(jni.getStringUTFChars, 1) << n.first;
        EXPECT_EQ(jni.throwNew, 0)
            << n.first << " raised " << jni.thrownClass << " over the JVM's own";
        EXPECT_EQ(jni.outstanding(), 0u) << n.first;
        EXPECT_FALSE(jni.releasedUnknownPointer) << n.first;
    }
    jni.clear();
    FakeString next{"the label takes text again afterwards"};
    Java_zel_libvelk_features_Text_native_1setText(env, nullptr, h, toJString(&next));
    const std::vector<unsigned int>& text = textOf(h)->getText();
    EXPECT_EQ(std::string(text.begin(), text.end()), next.utf);
    jni.clear();
    dispose(env, h);
}

} // namespace
