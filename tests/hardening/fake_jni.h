#ifndef VELK_HARDENING_FAKE_JNI
#define VELK_HARDENING_FAKE_JNI 1

// A JNIEnv without a JVM behind it, for calling the exported natives straight from C++. It
// implements the few functions that the natives may call and records what they did; any other
// function aborts the test with its slot number. None of the recording functions allocates, so
// that a test may count or fail allocations around a native call.

#include <jni.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velk_hardening {

/** A Java string as the fake JVM hands it out: its modified UTF-8 bytes, zero-terminated. */
struct FakeString {
    const char* utf;
};

inline jstring toJString(FakeString* s) { return reinterpret_cast<jstring>(s); }

class FakeJni {
public:
    FakeJni()
    {
        // Every slot first points at the trap, then the functions that a native may call.
        void (*trap)() = &unexpectedCall;
        void** slots = reinterpret_cast<void**>(&_table);
        for (std::size_t i = 0; i < sizeof(_table) / sizeof(void*); ++i)
            std::memcpy(&slots[i], &trap, sizeof trap);
        _table.FindClass = &findClass;
        _table.ThrowNew = &throwNew;
        _table.ExceptionCheck = &exceptionCheck;
        _table.GetStringUTFChars = &getStringUTFChars;
        _table.ReleaseStringUTFChars = &releaseStringUTFChars;
        _env.functions = &_table;
        current() = this;
    }
    ~FakeJni() { current() = nullptr; }
    FakeJni(const FakeJni&) = delete;
    FakeJni& operator=(const FakeJni&) = delete;

    JNIEnv* env() { return &_env; }

    /** What happened since the last clear(). */
    int throws = 0;                // ThrowNew calls
    char thrownClass[128] = "";    // class of the last ThrowNew
    int findClasses = 0;           // FindClass calls
    bool pending = false;          // an exception is pending
    int charsHandedOut = 0;        // GetStringUTFChars results not yet released
    int charsRequests = 0;         // GetStringUTFChars calls
    bool refuseChars = false;      // GetStringUTFChars fails as a JVM out of memory does

    /** Forgets what happened, as the JVM does once Java has caught the exception. */
    void clear()
    {
        throws = 0;
        thrownClass[0] = '\0';
        findClasses = 0;
        pending = false;
        charsRequests = 0;
    }

private:
    static FakeJni*& current()
    {
        static FakeJni* instance = nullptr;
        return instance;
    }

    static void unexpectedCall()
    {
        std::fprintf(stderr, "FakeJni: a native called a JNIEnv function that it has no use for\n");
        std::abort();
    }

    // A class reference is the address of a copy of its name.
    static jclass JNICALL findClass(JNIEnv*, const char* name)
    {
        FakeJni* self = current();
        ++self->findClasses;
        std::snprintf(self->_className, sizeof self->_className, "%s", name);
        return reinterpret_cast<jclass>(self->_className);
    }

    static jint JNICALL throwNew(JNIEnv*, jclass cls, const char*)
    {
        FakeJni* self = current();
        if (self->pending) {
            std::fprintf(stderr, "FakeJni: ThrowNew with an exception pending\n");
            std::abort();
        }
        ++self->throws;
        std::snprintf(self->thrownClass, sizeof self->thrownClass, "%s",
                      reinterpret_cast<const char*>(cls));
        self->pending = true;
        return 0;
    }

    static jboolean JNICALL exceptionCheck(JNIEnv*) { return current()->pending ? JNI_TRUE : JNI_FALSE; }

    static const char* JNICALL getStringUTFChars(JNIEnv*, jstring string, jboolean* isCopy)
    {
        FakeJni* self = current();
        ++self->charsRequests;
        if (self->refuseChars) {
            self->pending = true;  // the JVM's own OutOfMemoryError
            return nullptr;
        }
        const char* utf = reinterpret_cast<FakeString*>(string)->utf;
        std::size_t n = std::strlen(utf) + 1;
        char* copy = static_cast<char*>(std::malloc(n));
        if (!copy) std::abort();
        std::memcpy(copy, utf, n);
        if (isCopy) *isCopy = JNI_TRUE;
        ++self->charsHandedOut;
        return copy;
    }

    static void JNICALL releaseStringUTFChars(JNIEnv*, jstring, const char* chars)
    {
        --current()->charsHandedOut;
        std::free(const_cast<char*>(chars));
    }

    JNINativeInterface_ _table;
    JNIEnv _env;
    char _className[128] = "";
};

} // namespace velk_hardening

#endif
