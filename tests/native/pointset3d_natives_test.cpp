// The bulk PointSet3D natives called straight from C++ with a fake JNIEnv, as a caller that
// skipped the Java peer's checks would: a range outside the array or buffer, or a buffer with no
// address, raises a Java exception and leaves the set as it was; a run outside the set is
// answered false. Nothing is read or written outside what the caller handed over.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <osg/ref_ptr>
#include <velkfeatures/handle.h>

#include "fake_jni_env.h"
#include "features/pointset3D.h"
#include "support.h"
#include "zel_libvelk_features_Feature.h"
#include "zel_libvelk_features_PointSet3D.h"

using velktest::FakeFloats;
using velktest::FakeJniEnv;
using velktest::toJBuffer;
using velktest::toJFloatArray;
using zel::libvelkfeatures::PointSet3D;

namespace {

const char* const kOutOfBounds = "java/lang/IndexOutOfBoundsException";
const char* const kIllegalArgument = "java/lang/IllegalArgumentException";
const char* const kOutOfMemory = "java/lang/OutOfMemoryError";

// One native call with a bad range or an unusable array, and the exception it must raise. The
// signature returns jboolean so that void natives and those that answer fit the same table.
struct BadCall {
    const char* name;
    std::function<jboolean(JNIEnv*, jlong, FakeFloats*)> call; // false for a void native
    const char* thrown;                                        // the class raised
};

/** Six floats that the calls are handed, framed by guards that nothing may touch. */
struct Framed {
    float floats[8] = {-9, 1, 2, 3, 4, 5, 6, -9};
    // The pointer skips the leading guard and refers to this object's own array, so a Framed must
    // be constructed in place and not copied.
    FakeFloats six{floats + 1, 6};
};

TEST(PointSet3DNatives, RangesOutsideWhatWasHandedOverChangeNothing)
{
    // Arrays and direct buffers are both covered, since a native is handed either one as its
    // source or target. Each run of point indices lies inside the three-point set, so the
    // exception has to come from the caller's range.
    const BadCall calls[] = {
        {"addPoints, offset past the array",
         [](JNIEnv* e, jlong h, FakeFloats* a) {
             // Offsets are in floats: two points from offset 3 would end at 9, past the six given.
             Java_zel_libvelk_features_PointSet3D_native_1addPoints(e, nullptr, h, toJFloatArray(a),
                                                                    3, 2);
             return JNI_FALSE;
         },
         kOutOfBounds},
        {"addPoints, negative offset",
         [](JNIEnv* e, jlong h, FakeFloats* a) {
             // The offset is a whole point before the start, and offset + 3 is 0, so a check of
             // the end alone would accept it.
             Java_zel_libvelk_features_PointSet3D_native_1addPoints(e, nullptr, h, toJFloatArray(a),
                                                                    -3, 1);
             return JNI_FALSE;
         },
         kOutOfBounds},
        {"setPoints, more points than the array holds",
         [](JNIEnv* e, jlong h, FakeFloats* a) {
             Java_zel_libvelk_features_PointSet3D_native_1setPoints(e, nullptr, h, toJFloatArray(a),
                                                                    0, 3);
             return JNI_FALSE;
         },
         kOutOfBounds},
        {"setPoints, more points than the buffer holds",
         [](JNIEnv* e, jlong h, FakeFloats* a) {
             // Two points fit a buffer of six floats only from offset 0. From 1 they would end at
             // 7, on the trailing guard.
             Java_zel_libvelk_features_PointSet3D_native_1setPoints(e, nullptr, h, toJBuffer(a), 1,
                                                                    2);
             return JNI_FALSE;
         },
         kOutOfBounds},
        {"addPoints, a buffer and a count that wraps 3 * count",
         [](JNIEnv* e, jlong h, FakeFloats* a) {
             // 3 * 0x55555556 is 4294967298, which is 2 in 32 bits. A check done in 32-bit
             // arithmetic would see two floats, find that they fit and go on to read over a
             // billion points.
             Java_zel_libvelk_features_PointSet3D_native_1addPoints(e, nullptr, h, toJBuffer(a), 0,
                                                                    0x55555556);
             return JNI_FALSE;
         },
         kOutOfBounds},
        {"addPoints, an array that the JVM cannot pin",
         [](JNIEnv* e, jlong h, FakeFloats*) {
             // The length is six, so one point from offset 0 passes the range check. The null
             // address stands for a failed pin, which leaves the out-of-memory error as the only
             // outcome.
             FakeFloats unpinnable{nullptr, 6};
             Java_zel_libvelk_features_PointSet3D_native_1addPoints(
                 e, nullptr, h, toJFloatArray(&unpinnable), 0, 1);
             return JNI_FALSE;
         },
         kOutOfMemory},
        {"setPointPositions, past the array",
         [](JNIEnv* e, jlong h, FakeFloats* a) {
             // Three floats from offset 4 end at 7, one past the array.
             return Java_zel_libvelk_features_PointSet3D_native_1setPointPositions(
                 e, nullptr, h, 0, toJFloatArray(a), 4, 1);
         },
         kOutOfBounds},
        {"setPointPositions, past the buffer",
         [](JNIEnv* e, jlong h, FakeFloats* a) {
             // Offset 6 is exactly the end of the buffer, where there is no room for even one
             // float.
             return Java_zel_libvelk_features_PointSet3D_native_1setPointPositions(
                 e, nullptr, h, 0, toJBuffer(a), 6, 1);
         },
         kOutOfBounds},
        {"getPoints, past the array",
         [](JNIEnv* e, jlong h, FakeFloats* a) {
             return Java_zel_libvelk_features_PointSet3D_native_1getPoints(e, nullptr, h, 0,
                                                                           toJFloatArray(a), 0, 3);
         },
         kOutOfBounds},
        {"getPoints, past the buffer",
         [](JNIEnv* e, jlong h, FakeFloats* a) {
             // Two points would fit from offset 0, but from 3 they end at 9, so the offset has to
             // be part of the check.
             return Java_zel_libvelk_features_PointSet3D_native_1getPoints(e, nullptr, h, 0,
                                                                           toJBuffer(a), 3, 2);
         },
         kOutOfBounds},
    };
    for (const BadCall& c : calls) {
        FakeJniEnv fake;
        JNIEnv* env = fake.env();
        // The set is created through its own native and lives until the dispose at the end of the
        // loop body. The raw pointer taken from the handle must not be used after that.
        jlong h = Java_zel_libvelk_features_PointSet3D_native_1createPointSet3D(env, nullptr);
        PointSet3D* set = zel::libvelkfeatures::fromHandle<PointSet3D>(h);
        // These values differ from the caller's 1 to 6, so any of the caller's floats that got
        // into the set would be noticed.
        const std::vector<osg::Vec3> before = {{7, 8, 9}, {10, 11, 12}, {13, 14, 15}};
        set->setPoints(before.data(), 3);
        Framed framed;
        const Framed untouched;

        const jboolean result = c.call(env, h, &framed.six);

        EXPECT_TRUE(fake.exceptionPending) << c.name << ": no exception";
        EXPECT_STREQ(fake.thrownClass, c.thrown) << c.name;
        // This says something only for the natives that answer a jboolean; the lambdas around the
        // void ones return false themselves.
        EXPECT_EQ(result, JNI_FALSE) << c.name;
        // The pin count must be back to zero even on the failing paths, including the one where
        // pinning itself failed.
        EXPECT_EQ(fake.pinned, 0) << c.name << ": an array left pinned";
        // Sized from the set's present count, so an added or removed point makes the vectors
        // differ in length and not only in content.
        std::vector<osg::Vec3> after(set->getNumPoints());
        set->getPoints(0, after.data(), set->getNumPoints());
        EXPECT_EQ(after, before) << c.name << ": the set changed";
        // Covers the guards as well as the six floats, so it catches getPoints writing part of its
        // result before it refuses.
        EXPECT_TRUE(std::equal(framed.floats, framed.floats + 8, untouched.floats))
            << c.name << ": the caller's floats were written";
        // Clears the recorded exception first, so that dispose does not run with one pending.
        fake.clear();
        Java_zel_libvelk_features_Feature_native_1dispose(env, nullptr, h);
    }
}

TEST(PointSet3DNatives, RunsOutsideTheSetAreAnsweredFalseWithNoException)
{
    FakeJniEnv fake;
    JNIEnv* env = fake.env();
    jlong h = Java_zel_libvelk_features_PointSet3D_native_1createPointSet3D(env, nullptr);
    Framed framed;
    jfloatArray array = toJFloatArray(&framed.six);
    jobject buffer = toJBuffer(&framed.six);
    // Copies the floats 1 to 6 in as two points, so the valid indices are 0 and 1.
    Java_zel_libvelk_features_PointSet3D_native_1addPoints(env, nullptr, h, array, 0, 2);
    ASSERT_EQ(Java_zel_libvelk_features_PointSet3D_native_1getNumPoints(env, nullptr, h), 2);
    struct Run {
        jint index, count;
    };
    // Past the end, negative (a huge unsigned index), and long enough to wrap index + count.
    for (Run r : {Run{2, 1}, Run{1, 2}, Run{3, 0}, Run{-1, 1}, Run{1, -1}}) {
        // Names the run in each failure message, as all five go through the same checks.
        const std::string where =
            "run (" + std::to_string(r.index) + ", " + std::to_string(r.count) + ")";
        // From offset 0, up to two points fit the six floats, so the run in the set is the only
        // thing wrong. The run with count -1 would make the array range invalid too, so it is
        // tried on removePoints alone, which takes no array.
        if (r.count >= 0 && r.count <= 2) {
            EXPECT_FALSE(Java_zel_libvelk_features_PointSet3D_native_1setPointPositions(
                env, nullptr, h, r.index, array, 0, r.count))
                << where;
            EXPECT_FALSE(Java_zel_libvelk_features_PointSet3D_native_1setPointPositions(
                env, nullptr, h, r.index, buffer, 0, r.count))
                << where;
            EXPECT_FALSE(Java_zel_libvelk_features_PointSet3D_native_1getPoints(
                env, nullptr, h, r.index, array, 0, r.count))
                << where;
            EXPECT_FALSE(Java_zel_libvelk_features_PointSet3D_native_1getPoints(
                env, nullptr, h, r.index, buffer, 0, r.count))
                << where;
        }
        // For (1, -1) the count becomes 4294967295 as unsigned, and adding the index wraps to 0,
        // so a plain check of the sum would accept it. The run (3, 0) is empty but starts past the
        // end, and is refused as well.
        EXPECT_FALSE(Java_zel_libvelk_features_PointSet3D_native_1removePoints(env, nullptr, h,
                                                                               r.index, r.count))
            << where;
        EXPECT_FALSE(fake.exceptionPending) << where << ": raised " << fake.thrownClass;
        // Checked after each run, so that a removal is blamed on the run that caused it.
        EXPECT_EQ(Java_zel_libvelk_features_PointSet3D_native_1getNumPoints(env, nullptr, h), 2)
            << where;
    }
    // One check after the loop covers every refused getPoints call, for the array and the buffer
    // alike, since both refer to the same floats.
    const float expected[] = {-9, 1, 2, 3, 4, 5, 6, -9};
    EXPECT_TRUE(std::equal(framed.floats, framed.floats + 8, expected))
        << "the floats were written";
    Java_zel_libvelk_features_Feature_native_1dispose(env, nullptr, h);
}

} // namespace
