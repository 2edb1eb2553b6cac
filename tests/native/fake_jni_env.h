#ifndef VELK_TESTS_NATIVE_FAKE_JNI_ENV
#define VELK_TESTS_NATIVE_FAKE_JNI_ENV 1

// A JNIEnv for calling natives directly from C++: every slot of the function table is null except
// five counting fakes (GetStringUTFChars, ReleaseStringUTFChars, ExceptionCheck, FindClass,
// ThrowNew). A native that calls any other JNI function crashes the test.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <jni.h>

namespace velktest {

class FakeJniEnv {
public:
    // What GetStringUTFChars hands out: a fresh heap copy of these bytes, or null when
    // failGetStringUTFChars is set (as a JVM does when it has an exception pending).
    std::string utfBytes;
    bool failGetStringUTFChars = false;
    bool exceptionPending = false;

    // Calls seen.
    int getStringUTFChars = 0, releaseStringUTFChars = 0, exceptionCheck = 0, findClass = 0,
        throwNew = 0;
    jstring gotString = nullptr;
    bool isCopyWasNull = false;
    const char* handedOut = nullptr;
    jstring releasedString = nullptr;
    const char* releasedChars = nullptr;
    bool releasedUnknownPointer = false;

    FakeJniEnv()
    {
        std::memset(&_table, 0, sizeof _table);
        _table.GetStringUTFChars = &fakeGetStringUTFChars;
        _table.ReleaseStringUTFChars = &fakeReleaseStringUTFChars;
        _table.ExceptionCheck = &fakeExceptionCheck;
        _table.FindClass = &fakeFindClass;
        _table.ThrowNew = &fakeThrowNew;
        _env.functions = &_table;
        current() = this;
    }
    ~FakeJniEnv()
    {
        for (char* chars : _outstanding)
            delete[] chars;
        current() = nullptr;
    }
    FakeJniEnv(const FakeJniEnv&) = delete;
    FakeJniEnv& operator=(const FakeJniEnv&) = delete;

    JNIEnv* env() { return &_env; }
    int calls() const
    {
        return getStringUTFChars + releaseStringUTFChars + exceptionCheck + findClass + throwNew;
    }
    std::size_t outstanding() const { return _outstanding.size(); }

private:
    static FakeJniEnv*& current()
    {
        static FakeJniEnv* fake = nullptr;
        return fake;
    }
    static FakeJniEnv& of(JNIEnv* env)
    {
        FakeJniEnv* fake = current();
        if (!fake || env != &fake->_env) std::abort();
        return *fake;
    }

    static const char* JNICALL fakeGetStringUTFChars(JNIEnv* env, jstring string, jboolean* isCopy)
    {
        FakeJniEnv& f = of(env);
        ++f.getStringUTFChars;
        f.gotString = string;
        f.isCopyWasNull = isCopy == nullptr;
        if (f.failGetStringUTFChars) {
            f.handedOut = nullptr;
            return nullptr;
        }
        char* chars = new char[f.utfBytes.size() + 1];
        std::memcpy(chars, f.utfBytes.c_str(), f.utfBytes.size() + 1);
        f._outstanding.push_back(chars);
        f.handedOut = chars;
        return chars;
    }
    static void JNICALL fakeReleaseStringUTFChars(JNIEnv* env, jstring string, const char* chars)
    {
        FakeJniEnv& f = of(env);
        ++f.releaseStringUTFChars;
        f.releasedString = string;
        f.releasedChars = chars;
        auto it = std::find(f._outstanding.begin(), f._outstanding.end(), chars);
        if (it == f._outstanding.end()) {
            f.releasedUnknownPointer = true;
            return;
        }
        // Like a JVM that frees its copy: whatever is read from it afterwards is garbage (and a
        // use after free under AddressSanitizer).
        std::memset(*it, 'X', std::strlen(*it));
        delete[] * it;
        f._outstanding.erase(it);
    }
    static jboolean JNICALL fakeExceptionCheck(JNIEnv* env)
    {
        FakeJniEnv& f = of(env);
        ++f.exceptionCheck;
        return f.exceptionPending ? JNI_TRUE : JNI_FALSE;
    }
    static jclass JNICALL fakeFindClass(JNIEnv* env, const char*)
    {
        ++of(env).findClass;
        return nullptr;
    }
    static jint JNICALL fakeThrowNew(JNIEnv* env, jclass, const char*)
    {
        ++of(env).throwNew;
        return 0;
    }

    JNINativeInterface_ _table;
    JNIEnv _env;
    std::vector<char*> _outstanding;
};

} // namespace velktest

#endif
