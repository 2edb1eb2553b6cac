#ifndef ZEL_LIBVELKFEATURES_DIRECT_BUFFER
#define ZEL_LIBVELKFEATURES_DIRECT_BUFFER 1

// Records in memory that Java chooses: a direct buffer may start at any byte, so a float or an
// osg::Vec3 in it may be misaligned. Such memory is only ever reached as bytes, and given to a
// node as a T* only when it is aligned for T; otherwise the bytes are copied (memcpy) into an
// aligned array of T, and back for a destination. No misaligned T is ever formed. The aligned
// case is the memory itself, as fast as before; the misaligned one costs one more copy.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include <jni.h>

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

/** The bytes of elements [offset, offset + count) of a direct buffer whose elements are
 *  elementSize bytes each; null, with an exception pending, when the buffer has no address
 *  (IllegalArgumentException) or fewer elements (IndexOutOfBoundsException). The address is
 *  bytes only: whether it suits a wider type is for DirectSource and DirectDestination. */
inline unsigned char*
directBufferBytes(JNIEnv* env, jobject buffer, std::size_t elementSize, jlong offset, jlong count)
{
    void* address = env->GetDirectBufferAddress(buffer);
    if (!address) {
        throwJava(env, "java/lang/IllegalArgumentException", "libvelkfeatures: no direct buffer");
        return nullptr;
    }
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

} // namespace jni
} // namespace libvelkfeatures
} // namespace zel

#endif
