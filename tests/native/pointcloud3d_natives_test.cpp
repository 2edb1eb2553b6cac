// The bulk PointCloud3D natives called straight from C++ with a fake JNIEnv, as a caller that
// skipped the Java peer's checks would: positions or colours outside what was handed over raise
// an IndexOutOfBoundsException and leave the cloud as it was, writing nothing; a run outside the
// cloud is answered false; values at any alignment in a direct buffer come and go intact.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <osg/ref_ptr>
#include <velkfeatures/handle.h>

#include "fake_jni_env.h"
#include "features/pointcloud3D.h"
#include "zel_libvelk_features_PointCloud3D.h"

using velktest::FakeFloats;
using velktest::FakeJniEnv;
using velktest::toJBuffer;
using zel::libvelkfeatures::PointCloud3D;

namespace {

const char* const kOutOfBounds = "java/lang/IndexOutOfBoundsException";

/** Six floats and eight bytes that the calls are handed, framed by guards nothing may touch. */
struct Framed {
    // The six usable floats sit at indices 1 to 6. The -9 at either end differs from every value
    // between, so a write one place too far shows up in a comparison of the whole array.
    float floats[8] = {-9, 1, 2, 3, 4, 5, 6, -9};
    unsigned char bytes[10] = {99, 10, 20, 30, 40, 50, 60, 70, 80, 99};
    // This points into the object's own array, so a copied Framed would still refer to the floats
    // of the one it was copied from. The tests therefore construct each Framed in place.
    FakeFloats six{floats + 1, 6};
    // A byte[] as the fake sees it: length in its elements, here bytes.
    FakeFloats eight{reinterpret_cast<float*>(bytes + 1), 8};
};

// One native call with a single bad range. The name goes into the trace, and the callable gets the
// environment, the cloud's handle and the framed values.
struct BadCall {
    const char* name;
    std::function<void(JNIEnv*, jlong, Framed&)> call;
};

jlong handleOf(PointCloud3D* c)
{
    return zel::libvelkfeatures::toHandle(c);
}

TEST(PointCloud3DNatives, RangesOutsideWhatWasHandedOverChangeNothing)
{
    using namespace std::placeholders;
    // Each entry breaks one range only and keeps the rest valid, so the exception can be put down
    // to that range. Where a point index is passed, the run lies inside the three-point cloud,
    // which rules out the plain false answer.
    const BadCall calls[] = {
        {"addPoints, positions past the array",
         [](JNIEnv* e, jlong h, Framed& f) {
             // Offsets count floats, not points: starting at 3, two points need floats 3 to 8, but
             // only 0 to 5 exist.
             Java_zel_libvelk_features_PointCloud3D_native_1addPoints(
                 e, nullptr, h, toJBuffer(&f.six), 3, nullptr, 0, false, 2);
         }},
        {"addPoints, a negative count",
         [](JNIEnv* e, jlong h, Framed& f) {
             Java_zel_libvelk_features_PointCloud3D_native_1addPoints(
                 e, nullptr, h, toJBuffer(&f.six), 0, nullptr, 0, false, -1);
         }},
        {"addPoints, float colours past the array",
         [](JNIEnv* e, jlong h, Framed& f) {
             // The position takes floats 0 to 2 and fits. The colour takes four floats from offset
             // 4, so it would end at 8 in an array of six.
             Java_zel_libvelk_features_PointCloud3D_native_1addPoints(
                 e, nullptr, h, toJBuffer(&f.six), 0, toJBuffer(&f.six), 4, false, 1);
         }},
        {"addPoints, packed colours for two points of one",
         [](JNIEnv* e, jlong h, Framed& f) {
             // Packed colours take four bytes a point. From offset 5 two of them need 13 bytes
             // where eight are given, while the two positions fill the six floats exactly.
             Java_zel_libvelk_features_PointCloud3D_native_1addPoints(
                 e, nullptr, h, toJBuffer(&f.six), 0, toJBuffer(&f.eight), 5, true, 2);
         }},
        {"setPoints, packed colours at a negative offset",
         [](JNIEnv* e, jlong h, Framed& f) {
             Java_zel_libvelk_features_PointCloud3D_native_1setPoints(
                 e, nullptr, h, toJBuffer(&f.six), 0, toJBuffer(&f.eight), -1, true, 1);
         }},
        {"setPointPositions, positions past the array",
         [](JNIEnv* e, jlong h, Framed& f) {
             // Floats 1 to 6 are asked for, one more than there is. The float just past the end is
             // the guard.
             Java_zel_libvelk_features_PointCloud3D_native_1setPointPositions(
                 e, nullptr, h, 0, toJBuffer(&f.six), 1, 2);
         }},
        {"setPointColors, floats past the array",
         [](JNIEnv* e, jlong h, Framed& f) {
             Java_zel_libvelk_features_PointCloud3D_native_1setPointColors(
                 e, nullptr, h, 0, toJBuffer(&f.six), 3, false, 1);
         }},
        {"getPoints, into too short an array",
         [](JNIEnv* e, jlong h, Framed& f) {
             Java_zel_libvelk_features_PointCloud3D_native_1getPoints(e, nullptr, h, 0,
                                                                      toJBuffer(&f.six), 0, 3);
         }},
        {"getPointColors, bytes past the array",
         [](JNIEnv* e, jlong h, Framed& f) {
             // Four bytes from offset 6 would end at 10, past the eight handed over and over the
             // trailing guard.
             Java_zel_libvelk_features_PointCloud3D_native_1getPointColors(
                 e, nullptr, h, 0, toJBuffer(&f.eight), 6, true, 1);
         }},
        {"getPointColors, floats for two points into six",
         [](JNIEnv* e, jlong h, Framed& f) {
             // Six floats would hold two positions but not two colours, which need eight. A check
             // that counted three floats a point would let this through.
             Java_zel_libvelk_features_PointCloud3D_native_1getPointColors(
                 e, nullptr, h, 0, toJBuffer(&f.six), 0, false, 2);
         }},
    };
    for (const BadCall& call : calls) {
        SCOPED_TRACE(call.name);
        // A new cloud, frame and environment for each call keep a failure in one from showing up
        // in the next.
        osg::ref_ptr<PointCloud3D> cloud = new PointCloud3D;
        const osg::Vec3 p[] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
        const osg::Vec4ub c[] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
        cloud->addPoints(p, c, 3);
        Framed f;
        // Built from the same initialisers as f and never handed to a call, so it is the reference
        // for both memcmp checks below.
        const Framed before;
        FakeJniEnv env;
        call.call(env.env(), handleOf(cloud.get()), f);
        EXPECT_TRUE(env.exceptionPending);
        EXPECT_STREQ(kOutOfBounds, env.thrownClass);
        // Raising the exception must not leave an array pinned.
        EXPECT_EQ(0, env.pinned);
        EXPECT_EQ(0, std::memcmp(before.floats, f.floats, sizeof f.floats)) << "floats written";
        EXPECT_EQ(0, std::memcmp(before.bytes, f.bytes, sizeof f.bytes)) << "bytes written";
        // This is an assertion that stops the test, since the reads below rely on there being
        // three points.
        ASSERT_EQ(3u, cloud->getNumPoints());
        osg::Vec3 q[3];
        osg::Vec4ub d[3];
        ASSERT_TRUE(cloud->getPoints(0, q, 3));
        ASSERT_TRUE(cloud->getPointColors(0, d, 3));
        EXPECT_TRUE(std::equal(p, p + 3, q) && std::equal(c, c + 3, d)) << "the cloud changed";
    }
}

TEST(PointCloud3DNatives, RunsOutsideTheCloudAreRefusedWithoutAnException)
{
    osg::ref_ptr<PointCloud3D> cloud = new PointCloud3D;
    cloud->addPoint(osg::Vec3(1, 2, 3));
    Framed f;
    FakeJniEnv env;
    const jlong h = handleOf(cloud.get());
    // Index 1 is one past the only point. The buffer itself has room for the colour (four of eight
    // bytes), so the cloud's size is the only reason to refuse.
    EXPECT_FALSE(Java_zel_libvelk_features_PointCloud3D_native_1setPointColors(
        env.env(), nullptr, h, 1, toJBuffer(&f.eight), 0, true, 1));
    EXPECT_FALSE(Java_zel_libvelk_features_PointCloud3D_native_1getPoints(env.env(), nullptr, h, -1,
                                                                          toJBuffer(&f.six), 0, 1));
    // The run starts at a real point but reaches past the end. It is refused as a whole, so the
    // one point must still be there afterwards.
    EXPECT_FALSE(
        Java_zel_libvelk_features_PointCloud3D_native_1removePoints(env.env(), nullptr, h, 0, 2));
    EXPECT_FALSE(env.exceptionPending);
    EXPECT_EQ(1u, cloud->getNumPoints());
}

TEST(PointCloud3DNatives, ValuesAtAnyAlignmentInADirectBufferComeAndGoIntact)
{
    // Shifts 0 to 3 cover each position a float can have relative to a four-byte boundary.
    for (std::size_t shift = 0; shift < 4; ++shift) {
        SCOPED_TRACE(::testing::Message() << "shift " << shift);
        const float in[] = {1.5f, -2, 3, 4, 5e10f, -6e-10f};
        const float rgba[] = {1, 0, 0.5f, 1, 0, 1, 0, 0.25f};
        // The alignment makes shift the true misalignment. The buffer holds 4 + 24 + 32 = 60
        // bytes, and the largest shift, 3, uses them up to the 59th.
        alignas(16) unsigned char raw[4 + sizeof in + sizeof rgba];
        // The values are copied in as bytes because storing a float through a misaligned pointer
        // is undefined in C++.
        std::memcpy(raw + shift, in, sizeof in);
        std::memcpy(raw + shift + sizeof in, rgba, sizeof rgba);
        FakeFloats positions{reinterpret_cast<float*>(raw + shift), 6};
        FakeFloats colors{reinterpret_cast<float*>(raw + shift + sizeof in), 8};

        osg::ref_ptr<PointCloud3D> cloud = new PointCloud3D;
        FakeJniEnv env;
        const jlong h = handleOf(cloud.get());
        Java_zel_libvelk_features_PointCloud3D_native_1addPoints(
            env.env(), nullptr, h, toJBuffer(&positions), 0, toJBuffer(&colors), 0, false, 2);
        ASSERT_FALSE(env.exceptionPending);
        ASSERT_EQ(2u, cloud->getNumPoints());
        osg::Vec4ub packed[2];
        ASSERT_TRUE(cloud->getPointColors(0, packed, 2));
        // Floats are packed to bytes with rounding: 0.5 * 255 = 127.5 becomes 128, and below 0.25
        // * 255 = 63.75 becomes 64.
        EXPECT_EQ(osg::Vec4ub(255, 0, 128, 255), packed[0]);
        EXPECT_EQ(osg::Vec4ub(0, 255, 0, 64), packed[1]);

        // Wiping the buffer makes sure that what is compared next was written by the getters and
        // is not left over from the input.
        std::memset(raw, 0, sizeof raw);
        ASSERT_TRUE(Java_zel_libvelk_features_PointCloud3D_native_1getPoints(
            env.env(), nullptr, h, 0, toJBuffer(&positions), 0, 2));
        // Positions are stored as floats, so they must return bit for bit, very large and very
        // small values included.
        EXPECT_EQ(0, std::memcmp(raw + shift, in, sizeof in));
        ASSERT_TRUE(Java_zel_libvelk_features_PointCloud3D_native_1getPointColors(
            env.env(), nullptr, h, 0, toJBuffer(&colors), 0, false, 2));
        float back[8];
        std::memcpy(back, raw + shift + sizeof in, sizeof back);
        EXPECT_EQ(1.0f, back[0]);
        // Colours come back from their stored bytes, so 0.5 returns as 128 / 255, about 0.502, and
        // 0.25 as 64 / 255. That is why they are not compared with the input bytes as the
        // positions are.
        EXPECT_EQ(128 / 255.0f, back[2]);
        EXPECT_EQ(64 / 255.0f, back[7]);
    }
}

} // namespace
