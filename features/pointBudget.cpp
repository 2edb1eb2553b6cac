#include "pointBudget.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include <osg/Array>
#include <osg/FrameStamp>
#include <osg/GL>
#include <osg/GLExtensions>
#include <osg/State>

namespace zel {
namespace libvelkfeatures {
namespace run {

namespace {

/** x's low 10 bits spread to every third bit. */
std::uint32_t spread(std::uint32_t x)
{
    x &= 0x3ff;
    x = (x | (x << 16)) & 0x030000ff;
    x = (x | (x << 8)) & 0x0300f00f;
    x = (x | (x << 4)) & 0x030c30c3;
    x = (x | (x << 2)) & 0x09249249;
    return x;
}

/** The low bits bits of k in reverse order. */
std::size_t reversed(std::size_t k, unsigned bits)
{
    std::size_t r = 0;
    for (unsigned b = 0; b < bits; ++b, k >>= 1)
        r = (r << 1) | (k & 1);
    return r;
}

/** Sorts keys, each a 30-bit code above a 32-bit index, by code and then by index: a radix sort
 *  of the codes in three passes of 10 bits, linear in the keys, each pass stable, so that keys
 *  made in index order stay in index order within a code. */
void sortByCode(std::vector<std::uint64_t>& keys)
{
    std::vector<std::uint64_t> other(keys.size());
    for (unsigned shift = 32; shift < 62; shift += 10) {
        std::size_t starts[1025] = {};
        for (std::uint64_t k : keys)
            ++starts[((k >> shift) & 0x3ff) + 1];
        for (std::size_t d = 1; d < 1025; ++d)
            starts[d] += starts[d - 1];
        for (std::uint64_t k : keys)
            other[starts[(k >> shift) & 0x3ff]++] = k;
        keys.swap(other);
    }
}

/** Appends to order the indices first to end - 1 of vertices, stratified: sorted along a Morton
 *  curve of 2^30 cells over their box, then taken in bit-reversed order of their place on the
 *  curve, so that every prefix samples the curve, and so the box, evenly. A coordinate that is
 *  not finite counts as the box's low corner. Throws std::bad_alloc when memory runs out. */
void appendStratified(const osg::Vec3Array& vertices, std::size_t first, std::size_t end,
                      std::vector<GLuint>& order)
{
    const std::size_t n = end - first;
    if (n == 0) return;
    osg::Vec3 low(INFINITY, INFINITY, INFINITY), high(-INFINITY, -INFINITY, -INFINITY);
    for (std::size_t i = first; i < end; ++i)
        for (int a = 0; a < 3; ++a) {
            const float c = vertices[i][a];
            if (!std::isfinite(c)) continue;
            low[a] = std::min(low[a], c);
            high[a] = std::max(high[a], c);
        }
    double scale[3];
    for (int a = 0; a < 3; ++a) {
        // In double: the width of a box of finite floats may exceed the largest float.
        const double width = high[a] > low[a] ? double(high[a]) - double(low[a]) : 0.0;
        scale[a] = width > 0.0 ? 1023.0 / width : 0.0;
    }
    // Made in index order, as the sort needs.
    std::vector<std::uint64_t> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
        const osg::Vec3& v = vertices[first + i];
        std::uint32_t code = 0;
        for (int a = 0; a < 3; ++a) {
            const double cell =
                std::isfinite(v[a]) ? (double(v[a]) - double(low[a])) * scale[a] : 0.0;
            code |= spread(static_cast<std::uint32_t>(std::min(cell, 1023.0))) << a;
        }
        keys[i] = (std::uint64_t(code) << 32) | std::uint64_t(first + i);
    }
    sortByCode(keys);
    unsigned bits = 0;
    while ((std::size_t(1) << bits) < n)
        ++bits;
    order.reserve(order.size() + n);
    for (std::size_t k = 0, all = std::size_t(1) << bits; k < all; ++k) {
        const std::size_t place = reversed(k, bits);
        if (place < n) order.push_back(static_cast<GLuint>(keys[place] & 0xffffffffu));
    }
}

/** OpenGL's glDrawElements, looked up as OpenSceneGraph looks up its functions, so that the
 *  library links no OpenGL library of its own. */
using DrawElements = void(GL_APIENTRY*)(GLenum, GLsizei, GLenum, const GLvoid*);
DrawElements drawElements()
{
    static const DrawElements draw =
        reinterpret_cast<DrawElements>(osg::getGLExtensionFuncPtr("glDrawElements"));
    return draw;
}

} // namespace

BudgetGeometry::BudgetGeometry()
{
}

BudgetGeometry::~BudgetGeometry()
{
}

BudgetGeometry* BudgetGeometry::of(osg::Geometry& geometry)
{
    return dynamic_cast<BudgetGeometry*>(&geometry);
}

const BudgetGeometry* BudgetGeometry::of(const osg::Geometry& geometry)
{
    return dynamic_cast<const BudgetGeometry*>(&geometry);
}

void BudgetGeometry::setPointBudget(std::size_t points)
{
    std::lock_guard<std::mutex> lock(_orderMutex);
    if (points != 0 && !_progress) _progress = std::make_unique<osg::buffered_object<Progress>>();
    _budget = points;
    // No budget needs no order: its memory goes at once.
    if (points == 0) {
        _order = nullptr;
        _orderValid = false;
    }
}

void BudgetGeometry::pointsReordered()
{
    std::lock_guard<std::mutex> lock(_orderMutex);
    _orderValid = false;
}

bool BudgetGeometry::ordered(std::size_t points) const
{
    std::lock_guard<std::mutex> lock(_orderMutex);
    try {
        if (!_order) _order = new osg::DrawElementsUInt(osg::PrimitiveSet::POINTS);
        std::vector<GLuint>& order = _order->asVector();
        const osg::Vec3Array* vertices = dynamic_cast<const osg::Vec3Array*>(getVertexArray());
        if (!vertices || vertices->size() < points) return false;
        // Points appended since the order was built join it in an order of their own, until
        // they outnumber the ordered ones: then the whole order is built again, so that its
        // prefixes stay spread over the whole cloud at a cost linear in the points appended.
        if (!_orderValid || _orderedBudget != _budget || order.size() > points ||
            points - order.size() > order.size()) {
            std::vector<GLuint>().swap(order);
            appendStratified(*vertices, 0, points, order);
            _orderValid = true;
            _orderedBudget = _budget;
            _sorted = 0;
        } else if (order.size() < points) {
            appendStratified(*vertices, order.size(), points, order);
        }
        // Each budget's worth of the order is drawn in the order of the points in memory: the
        // same points in each frame's prefix, fetched in one pass over the arrays rather than
        // at random.
        for (; _budget != 0 && _sorted + _budget <= order.size(); _sorted += _budget)
            std::sort(order.begin() + _sorted, order.begin() + _sorted + _budget);
        return true;
    } catch (const std::bad_alloc&) {
        // Without memory for the order the frame draws every point, as with no budget.
        _order = nullptr;
        _orderValid = false;
        return false;
    }
}

std::size_t BudgetGeometry::advance(osg::State& state, std::size_t points) const
{
    Progress& progress = (*_progress)[state.getContextID()];
    const osg::FrameStamp* stamp = state.getFrameStamp();
    const unsigned int frame = stamp ? stamp->getFrameNumber() : progress.frame + 1;
    const osg::Matrixd& view = state.getModelViewMatrix();
    if (!progress.started || view != progress.view || progress.budget != _budget) {
        // A first frame, a moved view or a new budget: the budget alone.
        progress.reached = _budget;
        progress.budget = _budget;
        progress.view = view;
        progress.started = true;
    } else if (frame != progress.frame) {
        // A view at rest: this frame draws a budget more, without overflow.
        progress.reached = progress.reached < points - std::min(points, _budget)
                               ? progress.reached + _budget
                               : points;
    }
    progress.frame = frame;
    progress.reached = std::min(std::max(progress.reached, _budget), points);
    return progress.reached;
}

void BudgetGeometry::drawImplementation(osg::RenderInfo& renderInfo) const
{
    osg::State& state = *renderInfo.getState();
    const osg::Array* vertices = getVertexArray();
    const std::size_t points = vertices ? vertices->getNumElements() : 0;
    // A display list would keep the first frame's points for good: drawn by one, every point.
    const std::size_t count =
        _budget == 0 || points <= _budget || getUseDisplayList() ? points : advance(state, points);
    const DrawElements draw = drawElements();
    if (count >= points || !draw || getNumPrimitiveSets() != 1 ||
        getPrimitiveSet(0)->getMode() != osg::PrimitiveSet::POINTS || !ordered(points)) {
        _drawn.store(points, std::memory_order_relaxed);
        BlockGeometry::drawImplementation(renderInfo);
        return;
    }
    uploadChanged(state);
    // As osg::Geometry draws, with the first count points of the order in place of the
    // primitive sets; the indices are read from client memory, so that none is held twice.
    const bool buffers =
        state.useVertexBufferObject(_supportsVertexBufferObjects && _useVertexBufferObjects);
    const bool arrayObjects = buffers && state.useVertexArrayObject(_useVertexArrayObject);
    osg::VertexArrayState* arrays = state.getCurrentVertexArrayState();
    arrays->setVertexBufferObjectSupported(buffers);
    drawVertexArraysImplementation(renderInfo);
    arrays->unbindElementBufferObject();
    draw(GL_POINTS, static_cast<GLsizei>(count), GL_UNSIGNED_INT, _order->getDataPointer());
    if (buffers && !arrayObjects) arrays->unbindVertexBufferObject();
    _drawn.store(count, std::memory_order_relaxed);
}

bool setPointBudget(osg::Geometry& geometry, long long points)
{
    if (points < 0) return false;
    if (BudgetGeometry* budgeted = BudgetGeometry::of(geometry))
        budgeted->setPointBudget(static_cast<std::size_t>(points));
    return true;
}

long long pointBudget(const osg::Geometry& geometry)
{
    const BudgetGeometry* budgeted = BudgetGeometry::of(geometry);
    return budgeted ? static_cast<long long>(budgeted->getPointBudget()) : 0;
}

void pointsReordered(osg::Geometry& geometry)
{
    if (BudgetGeometry* budgeted = BudgetGeometry::of(geometry)) budgeted->pointsReordered();
}

} // namespace run
} // namespace libvelkfeatures
} // namespace zel
