#ifndef ZEL_LIBVELKFEATURES_JAVA_RECORDS
#define ZEL_LIBVELKFEATURES_JAVA_RECORDS 1

// The one road by which records (a position, a float colour, a packed colour) cross between Java
// and a node: JavaRecords, over a Java primitive array or a direct buffer of the records' element
// type, with an offset in elements and a count of records. Every kind's bulk natives take them so.
//
// Records in memory that Java chooses: a direct buffer may start at any byte, so a float or an
// osg::Vec3 in it may be misaligned. Such memory is only ever reached as bytes, and given to a
// node as a T* only when it is aligned for T; otherwise the bytes are copied (memcpy) into an
// aligned array of T, and back for a destination. No misaligned T is ever formed. The aligned
// case is the memory itself, as fast as before; the misaligned one costs one more copy.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include <jni.h>

#include <osg/Vec3>
#include <osg/Vec4>
#include <osg/Vec4ub>

#include "jni_support.h"

namespace zel {
namespace libvelkfeatures {
namespace jni {

/** Whether address is aligned for T. */
template <class T>
inline bool
alignedFor(const void* address)
{
    return reinterpret_cast<std::uintptr_t>(address) % alignof(T) == 0;
}

/** A global reference to the class of that name, found once and kept in cache for every later
 *  call; null, with an exception pending, when it cannot be found or referred to. */
inline jclass
classNamed(JNIEnv* env, std::atomic<jclass>& cache, const char* name)
{
    if (jclass known = cache.load(std::memory_order_acquire)) return known;
    jclass local = env->FindClass(name);
    if (!local) return nullptr;
    jclass global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    if (!global) {
        throwJava(env, "java/lang/OutOfMemoryError", "libvelkfeatures: no global reference");
        return nullptr;
    }
    jclass expected = nullptr;
    if (cache.compare_exchange_strong(expected, global, std::memory_order_acq_rel)) return global;
    env->DeleteGlobalRef(global); // another thread found it first
    return expected;
}

/** The Java types that hold elements of Element: its primitive array and its buffer. */
template <class Element> struct JavaElements;

template <> struct JavaElements<jfloat> {
    static constexpr const char* kArray = "[F";
    static constexpr const char* kBuffer = "java/nio/FloatBuffer";
    static constexpr const char* kNotThem =
            "libvelkfeatures: not a float[] or a direct FloatBuffer";
};

template <> struct JavaElements<jbyte> {
    static constexpr const char* kArray = "[B";
    static constexpr const char* kBuffer = "java/nio/ByteBuffer";
    static constexpr const char* kNotThem = "libvelkfeatures: not a byte[] or a direct ByteBuffer";
};

/** Whether object, a direct buffer when direct is set and anything else otherwise, is an array of
 *  Element or a buffer of Element (whose capacity then counts Elements); false, with an
 *  IllegalArgumentException pending, when it is not, or with the JVM's exception pending, when
 *  the class cannot be found. Any other array or buffer would be read as Elements past its end,
 *  and any other object is no array at all. */
template <class Element>
inline bool
holdsElements(JNIEnv* env, jobject object, bool direct)
{
    static std::atomic<jclass> array{nullptr}, buffer{nullptr};
    jclass type = direct ? classNamed(env, buffer, JavaElements<Element>::kBuffer)
                         : classNamed(env, array, JavaElements<Element>::kArray);
    if (!type) return false;
    if (env->IsInstanceOf(object, type)) return true;
    throwJava(env, "java/lang/IllegalArgumentException", JavaElements<Element>::kNotThem);
    return false;
}

/** The classes of direct buffers met so far, each with whether Buffer.isReadOnly() answered true
 *  for a buffer of it. The class decides: java.nio's buffers cannot be subclassed outside it, and
 *  each of its classes is read-only or writable as a whole. Comparing a buffer's class with those
 *  costs a few JNI calls; calling isReadOnly() costs a call into Java, several times as much. */
class BufferClasses {
public:
    /** 1 for a read-only class, 0 for a writable one, -1 for one not met yet. */
    int
    readOnly(JNIEnv* env, jclass type) const
    {
        const std::size_t n = _count.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < n; ++i)
            if (env->IsSameObject(type, _types[i])) return _readOnly[i] ? 1 : 0;
        return -1;
    }

    /** Keeps what a buffer of type answered, while there is room. */
    void
    learn(JNIEnv* env, jclass type, bool readOnly)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const std::size_t n = _count.load(std::memory_order_relaxed);
        if (n == kRoom || this->readOnly(env, type) >= 0) return;
        jclass global = static_cast<jclass>(env->NewGlobalRef(type));
        if (!global) return; // not kept: the next buffer of the class asks again
        _types[n] = global;
        _readOnly[n] = readOnly;
        _count.store(n + 1, std::memory_order_release);
    }

private:
    static constexpr std::size_t kRoom = 16;
    jclass _types[kRoom] = {};
    bool _readOnly[kRoom] = {};
    std::atomic<std::size_t> _count{0};
    std::mutex _mutex;
};

/** Whether a direct buffer may be written: false, with an IllegalArgumentException pending
 *  (ReadOnlyBufferException has no constructor that ThrowNew can call), for a read-only one, whose
 *  memory (a file mapped read-only, for one) may not be writable at all; false, with the JVM's
 *  exception pending, when that cannot be asked. */
inline bool
writable(JNIEnv* env, jobject buffer)
{
    static BufferClasses classes;
    static std::atomic<jclass> buffers{nullptr};
    static std::atomic<jmethodID> isReadOnly{nullptr};
    jclass type = env->GetObjectClass(buffer);
    int readOnly = classes.readOnly(env, type);
    if (readOnly < 0) {
        jmethodID method = isReadOnly.load(std::memory_order_acquire);
        if (!method) {
            jclass base = classNamed(env, buffers, "java/nio/Buffer");
            method = base ? env->GetMethodID(base, "isReadOnly", "()Z") : nullptr;
            if (method) isReadOnly.store(method, std::memory_order_release);
        }
        const jboolean answer =
                method ? env->CallBooleanMethodA(buffer, method, nullptr) : JNI_FALSE;
        if (!method || env->ExceptionCheck()) {
            env->DeleteLocalRef(type);
            return false;
        }
        readOnly = answer ? 1 : 0;
        classes.learn(env, type, answer);
    }
    env->DeleteLocalRef(type);
    if (!readOnly) return true;
    throwJava(env, "java/lang/IllegalArgumentException",
            "libvelkfeatures: a read-only buffer to write into");
    return false;
}

/** The bytes of elements [offset, offset + count) of a direct buffer at address whose elements
 *  are elementSize bytes each; null, with an IndexOutOfBoundsException pending, when it has fewer
 *  elements. The address is bytes only: whether it suits a wider type is for DirectSource and
 *  DirectDestination. */
inline unsigned char*
directBufferBytes(JNIEnv* env, jobject buffer, void* address, std::size_t elementSize, jlong offset,
        jlong count)
{
    const jlong capacity = env->GetDirectBufferCapacity(buffer);
    if (offset < 0 || count < 0 || count > capacity || offset > capacity - count) {
        throwJava(env, "java/lang/IndexOutOfBoundsException",
                "libvelkfeatures: elements outside the direct buffer");
        return nullptr;
    }
    return static_cast<unsigned char*>(address) + elementSize * static_cast<std::size_t>(offset);
}

/** count records of T to read from bytes that may be misaligned for T: the bytes themselves
 *  when they are aligned, else an aligned copy of them. Making the copy may throw
 *  std::bad_alloc; call it inside guarded(). */
template <class T> class DirectSource {
    static_assert(std::is_trivially_copyable<T>::value, "records are copied as bytes");

public:
    DirectSource(const unsigned char* bytes, std::size_t count)
    {
        if (alignedFor<T>(bytes)) {
            _records = reinterpret_cast<const T*>(bytes);
        } else {
            _copy.reset(new T[count]);
            std::memcpy(static_cast<void*>(_copy.get()), bytes, count * sizeof(T));
            _records = _copy.get();
        }
    }
    DirectSource(const DirectSource&) = delete;
    DirectSource& operator=(const DirectSource&) = delete;

    /** The first record, aligned for T. */
    const T*
    get() const
    {
        return _records;
    }

private:
    std::unique_ptr<T[]> _copy;
    const T* _records = nullptr;
};

/** count records of T to write into bytes that may be misaligned for T: the bytes themselves
 *  when they are aligned, else an aligned array whose records commit() copies into the bytes.
 *  Without commit() the bytes are left as they were. Making the array may throw
 *  std::bad_alloc; call it inside guarded(). */
template <class T> class DirectDestination {
    static_assert(std::is_trivially_copyable<T>::value, "records are copied as bytes");

public:
    DirectDestination(unsigned char* bytes, std::size_t count) : _bytes(bytes), _count(count)
    {
        if (alignedFor<T>(bytes)) {
            _records = reinterpret_cast<T*>(bytes);
        } else {
            _copy.reset(new T[count]);
            _records = _copy.get();
        }
    }
    DirectDestination(const DirectDestination&) = delete;
    DirectDestination& operator=(const DirectDestination&) = delete;

    /** The first record, aligned for T. */
    T*
    get() const
    {
        return _records;
    }

    /** Makes what was written through get() the bytes' own. */
    void
    commit()
    {
        if (_copy) std::memcpy(_bytes, static_cast<const void*>(_copy.get()), _count * sizeof(T));
    }

private:
    unsigned char* _bytes;
    std::size_t _count;
    std::unique_ptr<T[]> _copy;
    T* _records = nullptr;
};

static_assert(sizeof(osg::Vec3) == 3 * sizeof(float), "osg::Vec3 is three packed floats");
static_assert(sizeof(osg::Vec4) == 4 * sizeof(float), "osg::Vec4 is four packed floats");
static_assert(sizeof(osg::Vec4ub) == 4, "osg::Vec4ub is four bytes");

/** Whether JavaRecords read the records (to give them to a node) or write them (from a node). */
enum class Access { reading, writing };

/** count records of type T (osg::Vec3, osg::Vec4, osg::Vec4ub) in a Java object from element
 *  offset on: a primitive array of Element (jfloat, jbyte) or a direct buffer of that element type,
 *  as the Java peers hand them over; read or written as access says. The constructor checks the
 *  object's element type (IllegalArgumentException for any other object), that a buffer to write
 *  is not read-only (IllegalArgumentException too), and the range; an array is pinned by pin()
 *  alone (GetPrimitiveArrayCritical), once every other JNI call of the native is done, since no
 *  JNI call may come while that lasts. A direct buffer is reached through DirectSource or
 *  DirectDestination, which copy it when its address does not suit T. */
template <class T, class Element, Access access> class JavaRecords {
    static constexpr bool kWritten = access == Access::writing;
    using Direct = std::conditional_t<kWritten, DirectDestination<T>, DirectSource<T>>;

public:
    using Record = std::conditional_t<kWritten, T, const T>;
    static constexpr jlong kElements = sizeof(T) / sizeof(Element);

    /** Checks the range; ok() is false, with an exception pending, when from cannot hold it. */
    JavaRecords(JNIEnv* env, jobject from, jint offset, jint count)
        : _env(env), _from(from), _offset(offset)
    {
        if (!from) {
            throwJava(env, "java/lang/NullPointerException", "libvelkfeatures: no array or buffer");
            return;
        }
        void* address = env->GetDirectBufferAddress(from);
        if (!holdsElements<Element>(env, from, address != nullptr)) return;
        if (address) {
            if (kWritten && !writable(env, from)) return;
            unsigned char* bytes = directBufferBytes(
                    env, from, address, sizeof(Element), offset, kElements * count);
            if (!bytes) return;
            _direct.emplace(bytes, std::size_t(count));
            _records = _direct->get();
        } else {
            const jlong length = env->GetArrayLength(static_cast<jarray>(from));
            if (offset < 0 || count < 0 || offset + kElements * count > length) {
                throwJava(env, "java/lang/IndexOutOfBoundsException",
                        "libvelkfeatures: values outside the array");
                return;
            }
        }
        _ok = true;
    }
    ~JavaRecords()
    {
        if (_pinned)
            _env->ReleasePrimitiveArrayCritical(
                    static_cast<jarray>(_from), _pinned, kWritten ? 0 : JNI_ABORT);
    }
    JavaRecords(const JavaRecords&) = delete;
    JavaRecords& operator=(const JavaRecords&) = delete;

    /** Whether the range was accepted. */
    bool
    ok() const
    {
        return _ok;
    }

    /** Pins an array; false, with the JVM's exception pending, when that fails. */
    bool
    pin()
    {
        if (_records) return true;
        _pinned = _env->GetPrimitiveArrayCritical(static_cast<jarray>(_from), nullptr);
        if (!_pinned) return false;
        _records = reinterpret_cast<Record*>(static_cast<Element*>(_pinned) + _offset);
        return true;
    }

    /** The first record, once ok() and pin(). */
    Record*
    get() const
    {
        return _records;
    }

    /** Makes the records written through get() the buffer's own, once they are final. */
    void
    written()
    {
        if constexpr (kWritten)
            if (_direct) _direct->commit();
    }

private:
    JNIEnv* _env;
    jobject _from;
    jint _offset;
    bool _ok = false;
    void* _pinned = nullptr;
    std::optional<Direct> _direct;
    Record* _records = nullptr;
};

template <Access access> using JavaPositions = JavaRecords<osg::Vec3, jfloat, access>;
template <Access access> using JavaFloatColors = JavaRecords<osg::Vec4, jfloat, access>;
template <Access access> using JavaPackedColors = JavaRecords<osg::Vec4ub, jbyte, access>;

/** Runs op(records, count) over count records of R (a JavaRecords) of from; false when the range
 *  or op refuses them, and only when op accepts are written records made the buffer's own. */
template <class R, class Op>
bool
withRecords(JNIEnv* env, jobject from, jint offset, jint count, Op op)
{
    R records(env, from, offset, count);
    if (!records.ok() || !records.pin()) return false;
    if (!op(records.get(), unsigned(count))) return false;
    records.written();
    return true;
}

} // namespace jni
} // namespace libvelkfeatures
} // namespace zel

#endif
