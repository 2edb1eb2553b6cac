#include "blockGeometry.h"

#include <algorithm>

#include <osg/BufferObject>
#include <osg/GLExtensions>
#include <osg/State>

namespace zel {
namespace libvelkfeatures {
namespace run {

BlockGeometry::BlockGeometry()
{
    // No display list: a change would compile it again whole, and it would hold a copy of every
    // vertex beside the array and the driver's buffer.
    setUseDisplayList(false);
    setUseVertexBufferObjects(true);
    _tracked.reserve(2);
}

BlockGeometry::~BlockGeometry()
{
}

BlockGeometry* BlockGeometry::drawnByBlocks(osg::Geometry& geometry)
{
    // Only the vertex buffer object road reads what written() records; a geometry that may draw
    // by display list marks its changes as any geometry does.
    if (geometry.getUseDisplayList() || !geometry.getUseVertexBufferObjects()) return nullptr;
    BlockGeometry* blocks = dynamic_cast<BlockGeometry*>(&geometry);
    return blocks && blocks->_supportsVertexBufferObjects ? blocks : nullptr;
}

BlockGeometry::Tracked& BlockGeometry::track(const osg::Array& array)
{
    if (const Tracked* tracked = find(array)) return const_cast<Tracked&>(*tracked);
    _tracked.emplace_back();
    _tracked.back().array = &array;
    return _tracked.back();
}

namespace {
std::size_t blocksOf(std::size_t bytes)
{
    return (bytes + BlockGeometry::kBlockBytes - 1) / BlockGeometry::kBlockBytes;
}
} // namespace

void BlockGeometry::reserve(const osg::Array& array, std::size_t elements)
{
    // Blocks that a change of size adds or takes away start unchanged: the change of size marks
    // the whole buffer object, which the next draw compiles again whole.
    track(array).stamps.resize(blocksOf(elements * array.getElementSize()), 0);
}

void BlockGeometry::written(const osg::Array& array, std::size_t first, std::size_t count)
{
    Tracked* tracked = &track(array);
    const std::size_t blocks = blocksOf(array.getTotalDataSize());
    if (tracked->stamps.size() != blocks) tracked->stamps.resize(blocks, 0);
    if (count == 0) return;
    const std::size_t size = array.getElementSize();
    const std::size_t from = first * size / kBlockBytes;
    const std::size_t to = std::min(((first + count) * size - 1) / kBlockBytes, blocks - 1);
    ++_stamp;
    std::fill(tracked->stamps.begin() + from, tracked->stamps.begin() + to + 1, _stamp);
}

std::size_t BlockGeometry::pendingBlocks(const osg::Array& array, unsigned int contextID) const
{
    const Tracked* tracked = find(array);
    if (!tracked) return 0;
    const std::uint64_t done = tracked->uploaded[contextID];
    return static_cast<std::size_t>(std::count_if(tracked->stamps.begin(), tracked->stamps.end(),
                                                  [&](std::uint64_t s) { return s > done; }));
}

const BlockGeometry::Tracked* BlockGeometry::find(const osg::Array& array) const
{
    for (const Tracked& tracked : _tracked)
        if (tracked.array == &array) return &tracked;
    return nullptr;
}

void BlockGeometry::upload(osg::State& state, const Tracked& tracked) const
{
    const osg::Array* array = tracked.array;
    // An array that the geometry no longer draws is not uploaded.
    if (array != getVertexArray() && array != getColorArray()) return;
    const unsigned int contextID = state.getContextID();
    std::uint64_t& done = tracked.uploaded[contextID];
    osg::GLBufferObject* buffer = array->getOrCreateGLBufferObject(contextID);
    if (!buffer) return;
    if (buffer->isDirty()) {
        // OpenSceneGraph compiles the whole buffer object at this draw, from the array as it is.
        done = _stamp;
        _wholeBytes.fetch_add(array->getTotalDataSize(), std::memory_order_relaxed);
        return;
    }
    if (done == _stamp) return;
    const std::size_t bytes = array->getTotalDataSize();
    const char* data = static_cast<const char*>(array->getDataPointer());
    const GLsizeiptr base = buffer->getOffset(array->getBufferIndex());
    osg::GLExtensions* gl = state.get<osg::GLExtensions>();
    state.bindVertexBufferObject(buffer);
    const std::vector<std::uint64_t>& stamps = tracked.stamps;
    unsigned long long sent = 0;
    for (std::size_t b = 0; b < stamps.size();) {
        if (stamps[b] <= done) {
            ++b;
            continue;
        }
        // Neighbouring changed blocks go in one call.
        std::size_t e = b + 1;
        while (e < stamps.size() && stamps[e] > done)
            ++e;
        const std::size_t from = b * kBlockBytes, to = std::min(e * kBlockBytes, bytes);
        if (from < to) {
            gl->glBufferSubData(GL_ARRAY_BUFFER_ARB, base + static_cast<GLsizeiptr>(from),
                                static_cast<GLsizeiptr>(to - from), data + from);
            sent += to - from;
        }
        b = e;
    }
    done = _stamp;
    _uploadedBytes.fetch_add(sent, std::memory_order_relaxed);
}

void BlockGeometry::uploadChanged(osg::State& state) const
{
    if (!_tracked.empty() &&
        state.useVertexBufferObject(_supportsVertexBufferObjects && _useVertexBufferObjects))
        for (const Tracked& tracked : _tracked)
            upload(state, tracked);
}

void BlockGeometry::drawImplementation(osg::RenderInfo& renderInfo) const
{
    uploadChanged(*renderInfo.getState());
    osg::Geometry::drawImplementation(renderInfo);
}

} // namespace run
} // namespace libvelkfeatures
} // namespace zel
