#ifndef ZEL_LIBVELKFEATURES_FRAMEGATE
#define ZEL_LIBVELKFEATURES_FRAMEGATE 1

#include "velkfeatures_export.h"

namespace zel {
namespace libvelkfeatures {

/** The one frame gate of the process, shared by every host and every feature: a host holds it
 *  exclusively while it draws (a frame), and every change to a feature holds it shared (a
 *  change), so that no change meets a draw. Every JNI native of this library takes a change by
 *  itself; Java code does nothing.
 *
 *  Native code that calls the feature classes directly (setters, addPoints, unref of the last
 *  reference, ...) while a host may draw them on another thread must do the same: hold a
 *  FrameGate::Change around the calls, or otherwise keep them apart from every draw. Code that
 *  runs inside a frame on the thread that holds it (a draw or update callback) needs nothing:
 *  its changes go through.
 *
 *  Changes are cheap (a slot of their own thread's, no shared write); a frame announces itself,
 *  stops new changes from entering, waits for those in flight to leave, and holds the gate until
 *  it is unlocked. Frames take turns, in the order in which they came, and the changes that a
 *  frame held off enter before the next frame, on whichever thread it is locked. A host holds the
 * gate only while it updates, culls and draws, never between frames: how it does so under each of
 * osgViewer's threading models is told in docs/threading.md. */
class VELKFEATURES_EXPORT FrameGate {
public:
    /** Holds the gate exclusively from construction to destruction, on one thread; for a
     *  viewer whose draw has finished when frame() returns (SingleThreaded,
     *  CullDrawThreadPerCamera). */
    class Frame {
    public:
        Frame() { FrameGate::lockFrame(); }
        ~Frame() { FrameGate::unlockFrame(); }
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;
    };

    /** Holds the gate shared from construction to destruction: native code changing features
     *  that a host may be drawing. */
    class Change {
    public:
        Change() { FrameGate::enterChange(); }
        ~Change() { FrameGate::leaveChange(); }
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;
    };

    /** Waits for the frames that came before it, then for the changes that the last of them held
     *  off and every change in flight to leave, then holds the gate exclusively; the calling
     *  thread becomes its holder. New changes wait from the moment its turn comes. Unlocking a
     *  gate that no frame holds does nothing. Not recursive: a thread that holds the gate and locks
     * it again waits until someone unlocks it. */
    static void lockFrame();

    /** Ends the frame: changes go on, and the next frame may begin. May be called on another
     *  thread than the one that locked, such as a viewer's draw thread. */
    static void unlockFrame();

    /** Does what the changes recorded by every feature since the last frame start left for a
     *  draw to need (Feature::applyChanges()); lockFrame() does it before it returns. Native code
     *  that draws features without the gate calls it before each draw, on the thread that draws
     *  and while no change runs, as it keeps changes apart from that draw anyway. */
    static void applyChanges();

    /** Makes the calling thread the holder of the frame in progress, so that its own changes go
     *  through and the locking thread's wait like any other; for a draw thread that takes over a
     *  frame from the viewer's thread. Does nothing when no frame holds the gate. */
    static void adopt();

    /** Whether a frame holds the gate or waits for it. */
    static bool framePending();

    /** How many changes wait for a frame to end, which the next frame lets in first; for a
     *  host that reports on its frames, and for tests that order a change and a frame. */
    static unsigned changesWaiting();

    /** Whether the calling thread holds the gate as a frame. */
    static bool holdsFrame();

    /** Holds the gate shared until leaveChange(), after a waiting frame has drawn; at once on
     *  the thread that holds the frame, and on a thread already inside a change. */
    static void enterChange();

    /** Ends the change that enterChange() began. */
    static void leaveChange();
};

} // namespace libvelkfeatures
} // namespace zel

#endif
