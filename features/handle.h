#ifndef ZEL_LIBVELKFEATURES_HANDLE
#define ZEL_LIBVELKFEATURES_HANDLE 1

// A feature's native handle, as Java's Feature.handle() gives it, is the node's address. A host
// turns it into the node with this header alone: no jni.h, no feature class, no link to the
// library.

#include <cstdint>

#include <osg/Node>

namespace zel {
namespace libvelkfeatures {

/** The node behind a feature's handle (a jlong from Java); null for the handle 0. The node
 *  stays Java's until the host takes a reference of its own, as addChild does. */
inline osg::Node* nodeFromHandle(std::int64_t handle)
{
    return reinterpret_cast<osg::Node*>(static_cast<std::intptr_t>(handle));
}

} // namespace libvelkfeatures
} // namespace zel

#endif
