#ifndef ZEL_LIBVELKFEATURES_STATEATTRIBUTE
#define ZEL_LIBVELKFEATURES_STATEATTRIBUTE 1

// A size that a kind draws at, kept as a state attribute on the node's own state set (the size of
// points as an osg::Point, the width of lines as an osg::LineWidth), for the units of every such
// kind. The attribute is made at the first size set, so that a new node carries none and draws at
// OpenGL's default. The switches kept on the same state set live here too: round points and
// blending, which share a blend function and the transparent bin, each leaving the other's state
// when turned off, and draw with a disc sprite while both are on. Not installed: the node classes
// offer setPointSize and getPointSize (and the like), which forward here.

#include <cmath>

#include <osg/BlendFunc>
#include <osg/Depth>
#include <osg/LineWidth>
#include <osg/Node>
#include <osg/Point>
#include <osg/PointSprite>
#include <osg/Program>
#include <osg/Shader>
#include <osg/StateSet>

namespace zel {
namespace libvelkfeatures {
namespace attribute {

/** How a size is read from and written to its attribute A. */
template <class A> struct SizeOf;

template <> struct SizeOf<osg::Point> {
    static constexpr osg::StateAttribute::Type kType = osg::StateAttribute::POINT;
    static float get(const osg::Point& a) { return a.getSize(); }
    static void set(osg::Point& a, float size) { a.setSize(size); }
};

template <> struct SizeOf<osg::LineWidth> {
    static constexpr osg::StateAttribute::Type kType = osg::StateAttribute::LINEWIDTH;
    static float get(const osg::LineWidth& a) { return a.getWidth(); }
    static void set(osg::LineWidth& a, float size) { a.setWidth(size); }
};

/** OpenGL's size (point size, line width) while no attribute says otherwise. */
constexpr float kDefaultSize = 1.0f;

/** Whether pixels is a size that can be drawn at: finite and above 0. */
inline bool validSize(float pixels)
{
    return std::isfinite(pixels) && pixels > 0.0f;
}

/** The attribute A on the node's own state set; null while it has none. */
template <class A> const A* of(const osg::Node& node)
{
    const osg::StateSet* state = node.getStateSet();
    return state ? dynamic_cast<const A*>(state->getAttribute(SizeOf<A>::kType)) : nullptr;
}

template <class A> A* of(osg::Node& node)
{
    return const_cast<A*>(of<A>(static_cast<const osg::Node&>(node)));
}

/** Sets the size, in pixels, that attribute A gives the node from the next frame on. Returns
 *  false and changes nothing for a size that is not finite and above 0. When memory runs out the
 *  size is left as it was (a state set made for the first size may stay, empty). */
template <class A> bool setSize(osg::Node& node, float pixels)
{
    if (!validSize(pixels)) return false;
    if (A* attribute = of<A>(node)) {
        SizeOf<A>::set(*attribute, pixels);
        return true;
    }
    osg::ref_ptr<A> attribute = new A;
    SizeOf<A>::set(*attribute, pixels);
    osg::StateSet* state = node.getOrCreateStateSet();
    try {
        state->setAttribute(attribute.get());
    } catch (...) {
        // setAttribute lists the attribute before it records the state set as its parent; when
        // that second step runs out of memory, take the half-installed attribute out again.
        state->removeAttribute(SizeOf<A>::kType);
        throw;
    }
    return true;
}

/** The size, in pixels, that attribute A gives the node. */
template <class A> float getSize(const osg::Node& node)
{
    const A* attribute = of<A>(node);
    return attribute ? SizeOf<A>::get(*attribute) : kDefaultSize;
}

/** Whether the node's points draw round: point smoothing on its own state set. */
inline bool roundPoints(const osg::Node& node)
{
    const osg::StateSet* state = node.getStateSet();
    return state && (state->getMode(GL_POINT_SMOOTH) & osg::StateAttribute::ON);
}

/** Whether the node draws its colours' alpha blended: blending on its own state set with depth
 *  writes off, the state that setBlending() gives it (and that a saved scene keeps). */
inline bool blending(const osg::Node& node)
{
    const osg::StateSet* state = node.getStateSet();
    if (!state || !(state->getMode(GL_BLEND) & osg::StateAttribute::ON)) return false;
    const osg::Depth* depth =
        dynamic_cast<const osg::Depth*>(state->getAttribute(osg::StateAttribute::DEPTH));
    return depth && !depth->getWriteMask();
}

/** Blending over what is behind, in the transparent bin (drawn after the opaque bin, back to
 *  front), as both round points and blended colours need it. */
inline void addBlend(osg::StateSet& state)
{
    osg::ref_ptr<osg::BlendFunc> blend =
        new osg::BlendFunc(osg::BlendFunc::SRC_ALPHA, osg::BlendFunc::ONE_MINUS_SRC_ALPHA);
    state.setAttributeAndModes(blend.get(), osg::StateAttribute::ON);
    state.setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
}

/** Takes off what addBlend() put on, leaving the state set as a new node's. */
inline void removeBlend(osg::StateSet& state)
{
    state.removeAttribute(osg::StateAttribute::BLENDFUNC);
    state.removeMode(GL_BLEND);
    state.setRenderingHint(osg::StateSet::DEFAULT_BIN);
}

/** The fragment shader of round points that blend: a disc of the point's size cut out of its
 *  sprite, its colour's alpha times a soft edge one pixel wide. */
constexpr const char* kDiscShader = "#version 120\n"
                                    "void main()\n"
                                    "{\n"
                                    "    float r = length(gl_PointCoord * 2.0 - 1.0);\n"
                                    "    float edge = 1.0 - smoothstep(1.0 - fwidth(r), 1.0, r);\n"
                                    "    gl_FragColor = vec4(gl_Color.rgb, gl_Color.a * edge);\n"
                                    "}\n";

/** The program of round points that blend, one for every node (as osgText shares one between
 *  labels), made on first use and never destroyed: draws may use it until exit. osg::Program's
 *  addShader loses blocks when memory runs out inside it, so it runs once, not once a node. */
inline osg::Program* discProgram()
{
    static osg::Program* const program = [] {
        osg::ref_ptr<osg::Program> made = new osg::Program;
        made->addShader(new osg::Shader(osg::Shader::FRAGMENT, kDiscShader));
        made->ref(); // the reference that is never given back
        return made.get();
    }();
    return program;
}

/** Takes the disc sprite of round points that blend off the state set. */
inline void removeDisc(osg::StateSet& state)
{
    state.removeAttribute(osg::StateAttribute::PROGRAM);
    state.removeTextureAttribute(0, osg::StateAttribute::POINTSPRITE);
    state.removeMode(GL_POINT_SPRITE_ARB);
}

/** Gives the node the disc sprite while its points are round and it blends, and takes it off
 *  otherwise. Point smoothing gives a point's inside an alpha of its own (opaque, under Mesa), so
 *  round points that blend draw as point sprites whose shader cuts the disc and keeps the
 *  colour's alpha. */
inline void syncDisc(osg::Node& node)
{
    osg::StateSet* state = node.getStateSet();
    if (!state) return;
    const bool want = roundPoints(node) && blending(node);
    if (want == (state->getAttribute(osg::StateAttribute::PROGRAM) != nullptr)) return;
    if (!want) {
        removeDisc(*state);
        return;
    }
    osg::Program* program = discProgram();
    osg::ref_ptr<osg::PointSprite> sprite = new osg::PointSprite;
    try {
        state->setTextureAttributeAndModes(0, sprite.get(), osg::StateAttribute::ON);
        state->setAttributeAndModes(program, osg::StateAttribute::ON);
    } catch (...) {
        removeDisc(*state);
        throw;
    }
}

/** Makes the node's points draw as discs of their size (point smoothing, with the blending that
 *  a driver's soft edge needs, in the transparent bin so that it blends over what is behind; Mesa's
 *  software drivers draw the disc with a hard edge all the same), or as squares again, OpenGL's
 *  default, with none of that state left on the node (the blending stays while setBlending()
 *  asked for it). */
inline void setRoundPoints(osg::Node& node, bool round)
{
    if (round == roundPoints(node)) return;
    if (round) {
        // All or nothing when memory runs out: point smoothing, which roundPoints() reads, goes
        // on last, and what went on before it comes off again.
        const bool blended = blending(node);
        osg::StateSet* state = node.getOrCreateStateSet();
        try {
            if (!blended) addBlend(*state);
            state->setMode(GL_POINT_SMOOTH, osg::StateAttribute::ON);
            syncDisc(node);
        } catch (...) {
            removeDisc(*state);
            state->removeMode(GL_POINT_SMOOTH);
            if (!blended) removeBlend(*state);
            throw;
        }
    } else if (osg::StateSet* state = node.getStateSet()) {
        removeDisc(*state);
        state->removeMode(GL_POINT_SMOOTH);
        if (!blending(node)) removeBlend(*state);
    }
}

/** Makes the node draw its colours' alpha blended over what is behind it (the source alpha over
 *  one minus it, in the transparent bin, with depth writes off so that a blended node hides
 *  nothing drawn after it; depth tests stay on, so opaque geometry in front still hides it), or
 *  opaque again, with none of that state left on the node but what round points need. */
inline void setBlending(osg::Node& node, bool blend)
{
    if (blend == blending(node)) return;
    const bool round = roundPoints(node);
    if (blend) {
        // All or nothing when memory runs out: the depth attribute, which blending() reads, goes
        // on last, and what went on before it comes off again.
        osg::ref_ptr<osg::Depth> depth = new osg::Depth;
        depth->setWriteMask(false);
        osg::StateSet* state = node.getOrCreateStateSet();
        try {
            if (!round) addBlend(*state);
            state->setAttribute(depth.get());
            syncDisc(node);
        } catch (...) {
            removeDisc(*state);
            state->removeAttribute(osg::StateAttribute::DEPTH);
            if (!round) removeBlend(*state);
            throw;
        }
    } else if (osg::StateSet* state = node.getStateSet()) {
        removeDisc(*state);
        state->removeAttribute(osg::StateAttribute::DEPTH);
        if (!round) removeBlend(*state);
    }
}

} // namespace attribute
} // namespace libvelkfeatures
} // namespace zel

#endif
