#ifndef ZEL_LIBVELKFEATURES_HANDLE
#define ZEL_LIBVELKFEATURES_HANDLE 1

// A feature's native handle, as Java's Feature.handle() gives it, is the node's address. A host
// turns it into the node with this header alone: no jni.h, no feature class, no link to the
// library. Both directions of the conversion live here, and only here.

#include <cstdint>

#include <osg/Node>

namespace zel {
namespace libvelkfeatures {

/** The handle of an object: its address converted to the signed integer of pointer width and
 *  widened with sign extension, so that with 32-bit addresses an address of 2 GiB or above gives
 *  a negative handle. The handle of null is 0. */
template <class T> inline std::int64_t toHandle(T* object)
{
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(object));
}

/** The object behind a handle, taken as T: the handle narrowed to pointer width, keeping its
 *  low-order bits, so that with 32-bit addresses only the low 32 bits count. Null for the
 *  handle 0. */
template <class T> inline T* fromHandle(std::int64_t handle)
{
    return reinterpret_cast<T*>(static_cast<std::intptr_t>(handle));
}

/** The node behind a feature's handle (a jlong from Java); null for the handle 0. The node
 *  stays Java's until the host takes a reference of its own, as addChild does. */
inline osg::Node* nodeFromHandle(std::int64_t handle)
{
    return fromHandle<osg::Node>(handle);
}

} // namespace libvelkfeatures
} // namespace zel

#endif
