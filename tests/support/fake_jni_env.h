#ifndef VELK_TESTS_SUPPORT_FAKE_JNI_ENV
#define VELK_TESTS_SUPPORT_FAKE_JNI_ENV 1

// A JNIEnv without a JVM behind it, for calling the exported natives straight from C++. It
// implements the functions that the natives may call (FindClass, ThrowNew, ExceptionCheck, the
// string characters, a new string, float arrays pinned or written, direct buffers, and the type
// checks of arrays and buffers, with their references and Buffer.isReadOnly) and records
// what they did; any other function aborts the test, and so does any call but the release while an
// array is pinned (GetPrimitiveArrayCritical), as JNI requires. None of them allocates through
// operator new (the characters come from malloc), so that a test may count or fail allocations
// around a native call.

#include <jni.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace velktest {

/** A Java string as the fake JVM hands it out: its modified UTF-8 bytes, zero-terminated. */
struct FakeString {
    const char* utf = "";
};

inline jstring toJString(FakeString* s)
{
    return reinterpret_cast<jstring>(s);
}

/** A Java float[] or a direct buffer of floats as the fake JVM sees it: the caller's floats. A
 *  buffer without an address stands for one that is not direct. It is an instance of every class
 *  that a native asks about (IsInstanceOf), and a buffer that may be written. */
struct FakeFloats {
    float* data = nullptr;
    jsize length = 0;
};

inline jfloatArray toJFloatArray(FakeFloats* f)
{
    return reinterpret_cast<jfloatArray>(f);
}
inline jobject toJBuffer(FakeFloats* f)
{
    return reinterpret_cast<jobject>(f);
}

class FakeJniEnv {
public:
    /** Set by the test. GetStringUTFChars fails as a JVM out of memory does: null, with the
     *  JVM's own exception pending. */
    bool failGetStringUTFChars = false;
    /** Set by the test. NewStringUTF fails as a JVM out of memory does: null, with the JVM's
     *  own exception pending. */
    bool failNewStringUTF = false;
    /** What ExceptionCheck reports; ThrowNew and a failed GetStringUTFChars set it. */
    bool exceptionPending = false;

    /** Calls seen since construction or the last clear(). */
    int getStringUTFChars = 0, releaseStringUTFChars = 0, exceptionCheck = 0, findClass = 0,
        throwNew = 0, floatCalls = 0, newStringUTF = 0;
    int pinned = 0;              // arrays pinned by GetPrimitiveArrayCritical and not yet released
    char thrownClass[128] = "";  // the class of the last ThrowNew
    jstring gotString = nullptr; // the last GetStringUTFChars: its string, whether isCopy was
    bool isCopyWasNull = false;  // null, and the characters handed out (null when it failed)
    const char* handedOut = nullptr;
    const char* madeString = nullptr; // the bytes of the last string that NewStringUTF made
    jstring releasedString = nullptr; // the last ReleaseStringUTFChars
    const char* releasedChars = nullptr;
    bool releasedUnknownPointer = false; // characters not handed out, or released already

    FakeJniEnv()
    {
        // Every slot first points at the trap, then the functions that a native may call.
        void (*trap)() = &unexpectedCall;
        void** slots = reinterpret_cast<void**>(&_table);
        for (std::size_t i = 0; i < sizeof(_table) / sizeof(void*); ++i)
            std::memcpy(&slots[i], &trap, sizeof trap);
        _table.FindClass = &fakeFindClass;
        _table.ThrowNew = &fakeThrowNew;
        _table.ExceptionCheck = &fakeExceptionCheck;
        _table.GetStringUTFChars = &fakeGetStringUTFChars;
        _table.ReleaseStringUTFChars = &fakeReleaseStringUTFChars;
        _table.GetArrayLength = &fakeGetArrayLength;
        _table.SetFloatArrayRegion = &fakeSetFloatArrayRegion;
        _table.NewStringUTF = &fakeNewStringUTF;
        _table.GetPrimitiveArrayCritical = &fakeGetPrimitiveArrayCritical;
        _table.ReleasePrimitiveArrayCritical = &fakeReleasePrimitiveArrayCritical;
        _table.GetDirectBufferAddress = &fakeGetDirectBufferAddress;
        _table.GetDirectBufferCapacity = &fakeGetDirectBufferCapacity;
        _table.IsInstanceOf = &fakeIsInstanceOf;
        _table.NewGlobalRef = &fakeNewGlobalRef;
        _table.DeleteGlobalRef = &fakeDeleteRef;
        _table.DeleteLocalRef = &fakeDeleteRef;
        _table.GetMethodID = &fakeGetMethodID;
        _table.CallBooleanMethodA = &fakeCallBooleanMethodA;
        _table.GetObjectClass = &fakeGetObjectClass;
        _table.IsSameObject = &fakeIsSameObject;
        _env.functions = &_table;
        current() = this;
    }
    ~FakeJniEnv()
    {
        for (std::size_t i = 0; i < _outstanding; ++i)
            std::free(_handedOut[i]);
        std::free(_made);
        current() = nullptr;
    }
    FakeJniEnv(const FakeJniEnv&) = delete;
    FakeJniEnv& operator=(const FakeJniEnv&) = delete;

    JNIEnv* env() { return &_env; }
    int calls() const
    {
        return getStringUTFChars + releaseStringUTFChars + exceptionCheck + findClass + throwNew +
               floatCalls + newStringUTF;
    }
    /** Characters handed out and not yet released. */
    std::size_t outstanding() const { return _outstanding; }

    /** Forgets the calls and the pending exception, as the JVM does once Java has caught it.
     *  Characters still handed out stay so. */
    void clear()
    {
        exceptionPending = false;
        getStringUTFChars = releaseStringUTFChars = exceptionCheck = findClass = throwNew = 0;
        floatCalls = newStringUTF = 0;
        madeString = nullptr;
        thrownClass[0] = '\0';
        gotString = releasedString = nullptr;
        isCopyWasNull = false;
        handedOut = releasedChars = nullptr;
        releasedUnknownPointer = false;
    }

private:
    static FakeJniEnv*& current()
    {
        static FakeJniEnv* fake = nullptr;
        return fake;
    }
    static void fail(const char* why)
    {
        std::fprintf(stderr, "FakeJniEnv: %s\n", why);
        std::abort();
    }
    static FakeJniEnv& of(JNIEnv* env, bool releasesPin = false)
    {
        FakeJniEnv* fake = current();
        if (!fake || env != &fake->_env) fail("called with a JNIEnv that is not the current fake");
        if (fake->pinned > 0 && !releasesPin) fail("a JNI call while an array is pinned");
        return *fake;
    }
    static FakeFloats& floatsOf(jobject o) { return *reinterpret_cast<FakeFloats*>(o); }
    static jsize JNICALL fakeGetArrayLength(JNIEnv* env, jarray array)
    {
        FakeJniEnv& f = of(env);
        ++f.floatCalls;
        return floatsOf(array).length;
    }
    static void JNICALL fakeSetFloatArrayRegion(JNIEnv* env, jfloatArray array, jsize start,
                                                jsize n, const jfloat* values)
    {
        FakeJniEnv& f = of(env);
        ++f.floatCalls;
        FakeFloats& to = floatsOf(array);
        if (start < 0 || n < 0 || start > to.length - n) fail("SetFloatArrayRegion out of range");
        std::memcpy(to.data + start, values, sizeof(jfloat) * std::size_t(n));
    }
    // The string made is a copy of the bytes, by malloc, kept until the next one.
    static jstring JNICALL fakeNewStringUTF(JNIEnv* env, const char* utf)
    {
        FakeJniEnv& f = of(env);
        ++f.newStringUTF;
        if (f.failNewStringUTF) {
            f.exceptionPending = true; // the JVM's own OutOfMemoryError
            return nullptr;
        }
        std::free(f._made);
        const std::size_t n = std::strlen(utf) + 1;
        f._made = static_cast<char*>(std::malloc(n));
        if (!f._made) fail("no memory for a string");
        std::memcpy(f._made, utf, n);
        f._madeString.utf = f.madeString = f._made;
        return toJString(&f._madeString);
    }
    static void* JNICALL fakeGetPrimitiveArrayCritical(JNIEnv* env, jarray array, jboolean* isCopy)
    {
        FakeJniEnv& f = of(env);
        ++f.floatCalls;
        if (!floatsOf(array).data) {
            // An array with no floats stands for one that the JVM cannot pin: null, with the
            // JVM's own OutOfMemoryError pending.
            f.exceptionPending = true;
            std::snprintf(f.thrownClass, sizeof f.thrownClass, "%s", "java/lang/OutOfMemoryError");
            return nullptr;
        }
        ++f.pinned;
        if (isCopy) *isCopy = JNI_FALSE;
        return floatsOf(array).data;
    }
    static void JNICALL fakeReleasePrimitiveArrayCritical(JNIEnv* env, jarray array, void* data,
                                                          jint)
    {
        FakeJniEnv& f = of(env, true);
        ++f.floatCalls;
        if (f.pinned == 0 || data != floatsOf(array).data) fail("releasing an array not pinned");
        --f.pinned;
    }
    static void* JNICALL fakeGetDirectBufferAddress(JNIEnv* env, jobject buffer)
    {
        FakeJniEnv& f = of(env);
        ++f.floatCalls;
        return floatsOf(buffer).data;
    }
    static jlong JNICALL fakeGetDirectBufferCapacity(JNIEnv* env, jobject buffer)
    {
        FakeJniEnv& f = of(env);
        ++f.floatCalls;
        return floatsOf(buffer).data ? floatsOf(buffer).length : -1;
    }
    static void unexpectedCall()
    {
        fail("a native called a JNIEnv function that it has no use for");
    }

    // A class reference is the address of a copy of its name, the same for every fake, as a
    // native may keep a class it found for later calls.
    static jclass JNICALL fakeFindClass(JNIEnv* env, const char* name)
    {
        FakeJniEnv& f = of(env);
        ++f.findClass;
        static std::mutex mutex;
        static char names[32][128];
        static std::size_t known = 0;
        std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = 0; i < known; ++i)
            if (std::strcmp(names[i], name) == 0) return reinterpret_cast<jclass>(names[i]);
        if (known == 32) fail("too many classes");
        std::snprintf(names[known], sizeof names[known], "%s", name);
        return reinterpret_cast<jclass>(names[known++]);
    }
    static jboolean JNICALL fakeIsInstanceOf(JNIEnv* env, jobject, jclass)
    {
        of(env);
        return JNI_TRUE;
    }
    static jobject JNICALL fakeNewGlobalRef(JNIEnv* env, jobject object)
    {
        of(env);
        return object;
    }
    static void JNICALL fakeDeleteRef(JNIEnv* env, jobject) { of(env); }
    // Every fake array or buffer is of one class.
    static jclass JNICALL fakeGetObjectClass(JNIEnv* env, jobject)
    {
        return fakeFindClass(env, "velktest/FakeFloats");
    }
    static jboolean JNICALL fakeIsSameObject(JNIEnv* env, jobject a, jobject b)
    {
        of(env);
        return a == b ? JNI_TRUE : JNI_FALSE;
    }
    static jmethodID JNICALL fakeGetMethodID(JNIEnv* env, jclass cls, const char*, const char*)
    {
        of(env);
        return reinterpret_cast<jmethodID>(cls);
    }
    static jboolean JNICALL fakeCallBooleanMethodA(JNIEnv* env, jobject, jmethodID, const jvalue*)
    {
        of(env);
        return JNI_FALSE; // Buffer.isReadOnly(): every fake buffer may be written
    }
    static jint JNICALL fakeThrowNew(JNIEnv* env, jclass cls, const char*)
    {
        FakeJniEnv& f = of(env);
        if (f.exceptionPending) fail("ThrowNew with an exception pending");
        ++f.throwNew;
        std::snprintf(f.thrownClass, sizeof f.thrownClass, "%s",
                      reinterpret_cast<const char*>(cls));
        f.exceptionPending = true;
        return 0;
    }
    static jboolean JNICALL fakeExceptionCheck(JNIEnv* env)
    {
        FakeJniEnv& f = of(env);
        ++f.exceptionCheck;
        return f.exceptionPending ? JNI_TRUE : JNI_FALSE;
    }
    static const char* JNICALL fakeGetStringUTFChars(JNIEnv* env, jstring string, jboolean* isCopy)
    {
        FakeJniEnv& f = of(env);
        ++f.getStringUTFChars;
        f.gotString = string;
        f.isCopyWasNull = isCopy == nullptr;
        f.handedOut = nullptr;
        if (f.failGetStringUTFChars) {
            f.exceptionPending = true; // the JVM's own OutOfMemoryError
            return nullptr;
        }
        if (f._outstanding == kMaxOutstanding) fail("too many characters handed out at once");
        const char* utf = reinterpret_cast<FakeString*>(string)->utf;
        std::size_t n = std::strlen(utf) + 1;
        char* copy = static_cast<char*>(std::malloc(n));
        if (!copy) fail("out of memory");
        std::memcpy(copy, utf, n);
        if (isCopy) *isCopy = JNI_TRUE;
        f._handedOut[f._outstanding++] = copy;
        f.handedOut = copy;
        return copy;
    }
    static void JNICALL fakeReleaseStringUTFChars(JNIEnv* env, jstring string, const char* chars)
    {
        FakeJniEnv& f = of(env);
        ++f.releaseStringUTFChars;
        f.releasedString = string;
        f.releasedChars = chars;
        for (std::size_t i = 0; i < f._outstanding; ++i) {
            if (f._handedOut[i] != chars) continue;
            // Like a JVM that frees its copy: whatever is read from it afterwards is garbage (and
            // a use after free under AddressSanitizer).
            std::memset(f._handedOut[i], 'X', std::strlen(f._handedOut[i]));
            std::free(f._handedOut[i]);
            f._handedOut[i] = f._handedOut[--f._outstanding];
            return;
        }
        f.releasedUnknownPointer = true;
    }

    static constexpr std::size_t kMaxOutstanding = 8;

    JNINativeInterface_ _table;
    JNIEnv _env;
    char* _made = nullptr; // the bytes of the string NewStringUTF made last
    FakeString _madeString;
    char* _handedOut[kMaxOutstanding] = {};
    std::size_t _outstanding = 0;
};

} // namespace velktest

#endif
