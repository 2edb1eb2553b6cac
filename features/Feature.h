#ifndef ZEL_LIBVELKFEATURES_FEATURE
#define ZEL_LIBVELKFEATURES_FEATURE 1

#include <atomic>
#include <cstddef>
#include <initializer_list>

#include <osg/Array>
#include <osg/Drawable>
#include <osg/Geode>
#include <osg/Vec3>
#include <osg/Vec4>

#include "velkfeatures_export.h"

namespace zel {
namespace libvelkfeatures {

namespace run {
class PickIndex;
}

/** Owns a feature's pick index, made on the first pick that needs one. */
struct VELKFEATURES_EXPORT PickIndexHolder {
    PickIndexHolder() {}
    ~PickIndexHolder();
    PickIndexHolder(const PickIndexHolder&) = delete;
    PickIndexHolder& operator=(const PickIndexHolder&) = delete;
    std::atomic<run::PickIndex*> index{nullptr};
};

/** What a pick along a ray found on a feature: the point of it nearest the ray's origin, and
 *  for a kind made of vertices the index of the vertex there (-1 elsewhere: between the
 *  vertices of a polyline, and on a kind of one point or a label). */
struct PickResult {
    osg::Vec3 point;
    int index = -1;
};

/** Abstract base of every feature node: an osg::Geode that can be recoloured without knowing its
 *  class. Identity and cloning stay those of osg::Geode, as for osgText::TextBase.
 *
 *  The operations of the feature classes take no lock. Native code that changes a feature while
 *  a host may draw it on another thread holds a FrameGate::Change (frameGate.h) around the
 *  change, or otherwise keeps it apart from every draw; the JNI natives do so themselves.
 *
 *  A change writes the feature's data at once: its arrays, its primitive sets, its bound, and
 *  everything its getters and a scene file read. What only a draw needs (marking the buffer
 *  objects of changed arrays and the display lists of a drawable out of date, which
 *  OpenSceneGraph does by walking one list per graphics context) is recorded and done once per
 *  feature at the next frame start, however many changes came before it. Native code that draws
 *  features without the frame gate calls FrameGate::applyChanges() before each draw. */
class VELKFEATURES_EXPORT Feature : public osg::Geode {
public:
    Feature() {}

    /** Sets the colour (red, green, blue, alpha) in which the feature draws. */
    virtual void setColor(const osg::Vec4& color) = 0;

    /** Returns the colour in which the feature draws. */
    virtual const osg::Vec4& getColor() const = 0;

    /** Whether the feature draws something within tolerance of the ray from origin along
     *  direction (in the feature's own coordinates) and not behind origin: then what is nearest
     *  origin, in result, each kind through its own query (a point set's index, a label's box).
     *  Throws std::invalid_argument for a zero or non-finite direction and a negative or NaN
     *  tolerance. Not beside a change. */
    virtual bool pickRay(const osg::Vec3& origin, const osg::Vec3& direction, float tolerance,
                         PickResult& result) const = 0;

    /** Sets whether the feature draws its colours' alpha blended over what lies behind it.
     *  Blending puts on the node's own state set GL_BLEND with
     *  osg::BlendFunc(SRC_ALPHA, ONE_MINUS_SRC_ALPHA), the rendering hint TRANSPARENT_BIN (drawn
     *  after the opaque bin, back to front) and an osg::Depth with depth writes off, so that a
     *  blended feature hides nothing drawn after it; depth tests stay on. Off, the default, draws
     *  every colour opaque, its alpha ignored (a label's glyphs, which osgText blends, aside), and
     *  takes that state off again; round points keep the blending of their soft edges. Round
     *  points that blend draw as point sprites whose fragment shader (GLSL 1.20) cuts the disc,
     *  since point smoothing gives a point's inside an alpha of its own. The state is the
     *  node's, so a saved scene keeps it. When memory runs out nothing changes. */
    void setBlending(bool blend);

    /** Whether the feature draws its colours' alpha blended, as setBlending() set it or a scene
     *  file read it: blending on with depth writes off on the node's own state set. */
    bool getBlending() const;

    /** Does at once what the changes recorded since the last frame start left for a draw to
     *  need; nothing when there are none. The frame gate calls it for every feature at each frame
     *  start. Not to be called while another thread changes or draws the feature. */
    void applyChanges()
    {
        if (_changes.pending) applyRecorded();
    }

    /** Marks an array that a feature made as changed, at once, as osg::Array::dirty() does,
     *  but with a modification count that no array of any feature had before. OpenSceneGraph
     *  does not set an array up again for drawing when the array it set up last has the same
     *  address and count; a new array allocated where a freed one was, with the same count,
     *  would be drawn from the freed memory, and a point would show where none is. */
    static void markChanged(osg::Array& array);

    /** Gives an array that no draw has set up yet (one of a node being built) a modification
     *  count that no array of any feature had before, as markChanged() does, without marking its
     *  buffer objects, which nothing has drawn from. */
    static void markNew(osg::Array& array);

    /** Gives an array changed in place, whose buffer objects a draw updates by itself (a
     *  BlockGeometry's), a modification count above its own and above every count given before,
     *  without marking its buffer objects: what reads the count sees a change, and the count
     *  that markChanged() gives it next is one that it never had. */
    static void markWritten(osg::Array& array);

    /** Records a change to the values of arrays (the feature's own, kept by it as long as it
     *  lives) that drawable draws: each array's modification count goes up at once, and at the
     *  next frame start (or applyChanges()) each array is marked changed as markChanged() does
     *  and the drawable's display lists are dropped. A change made by the thread that holds the
     *  frame is applied at once, so that it shows in the frame being drawn. */
    void recordChange(osg::Drawable& drawable, std::initializer_list<osg::Array*> arrays);

    /** Records that the feature's layout is out of date: applyLayout() runs at the next frame
     *  start, or before, through applyChanges(). */
    void recordLayout();

    /** Records that the feature's vertices changed: the next pick builds its index again. */
    void verticesChanged() { ++_vertexGeneration; }

    /** Records that only vertices first to first + count - 1 of the feature's size vertices
     *  moved or were appended: the pick index moves those alone, when it was up to date. */
    void verticesChanged(std::size_t first, std::size_t count, std::size_t size);

protected:
    virtual ~Feature();

    /** The index of the vertex of vertices (the feature's own) nearest origin, among those
     *  within maxDistance of the ray from origin along direction and not behind origin; the
     *  lowest index among equally near ones; -1 when there is none. Repeated picks among many
     *  vertices go through a grid over them, built on the first pick after a change, with the
     *  answer of a scan over every vertex. Throws std::invalid_argument for a zero or
     *  non-finite direction and a negative or NaN maxDistance. Picks may run on several threads
     *  at once, but not beside a change. */
    int pick(const osg::Vec3Array& vertices, const osg::Vec3& origin, const osg::Vec3& direction,
             float maxDistance) const;

    /** pickRay() for a kind that picks its vertices: pick() within tolerance, the vertex found
     *  and its index in result. */
    bool pickVertex(const osg::Vec3Array& vertices, const osg::Vec3& origin,
                    const osg::Vec3& direction, float tolerance, PickResult& result) const;

    /** Lays out again whatever the feature lays out lazily (a label's glyphs); called by
     *  applyChanges() after recordLayout(). */
    virtual void applyLayout() {}

private:
    void applyRecorded();
    void enqueue();

    friend struct ChangeList;

    /** What the next frame start applies; the feature is on the list of pending features while
     *  queued is set. */
    struct Changes {
        static constexpr unsigned kArrays = 4;
        osg::Array* arrays[kArrays] = {};
        unsigned count = 0;
        osg::Drawable* drawable = nullptr;
        bool layout = false;
        /** Whether anything above is to be applied. */
        bool pending = false;
        bool queued = false;
        Feature* previous = nullptr;
        Feature* next = nullptr;
    } _changes;

    /** Counts changes to the vertices, as verticesChanged() records them. */
    unsigned long _vertexGeneration = 0;
    mutable PickIndexHolder _pickIndex;
};

} // namespace libvelkfeatures
} // namespace zel

#endif
