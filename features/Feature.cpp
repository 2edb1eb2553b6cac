#include "Feature.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "frameGate.h"
#include "frameGateSlots.h"
#include "stateAttribute.h"

namespace zel {
namespace libvelkfeatures {

/** The features with recorded changes that no frame start has applied yet, linked through the
 *  features themselves. A feature joins at its first change after a frame start, so a thread
 *  takes this lock once per feature and frame, not once per change. */
struct ChangeList {
    static std::mutex& mutex()
    {
        static std::mutex* const mutex = new std::mutex; // never destroyed: used until exit
        return *mutex;
    }
    static Feature* head;

    static void push(Feature& feature)
    {
        std::lock_guard<std::mutex> lock(mutex());
        Feature::Changes& c = feature._changes;
        c.previous = nullptr;
        c.next = head;
        if (head) head->_changes.previous = &feature;
        head = &feature;
        c.queued = true;
    }

    static void remove(Feature& feature)
    {
        std::lock_guard<std::mutex> lock(mutex());
        Feature::Changes& c = feature._changes;
        if (!c.queued) return;
        if (c.previous)
            c.previous->_changes.next = c.next;
        else
            head = c.next;
        if (c.next) c.next->_changes.previous = c.previous;
        c.queued = false;
    }

    /** Applies and empties the list; run where no change can meet it (at a frame start). The
     *  list is taken whole under the lock and applied without it, so that applying, which may
     *  take other locks (a label's), never holds this one. */
    static void applyAll()
    {
        Feature* taken;
        {
            std::lock_guard<std::mutex> lock(mutex());
            taken = head;
            head = nullptr;
            for (Feature* f = taken; f; f = f->_changes.next)
                f->_changes.queued = false;
        }
        for (Feature* f = taken; f;) {
            Feature* next = f->_changes.next;
            f->_changes.previous = f->_changes.next = nullptr;
            f->applyChanges();
            f = next;
        }
    }
};

Feature* ChangeList::head = nullptr;

namespace {
/** Installed into the frame gate when the library loads: each frame start applies the list. */
const bool applyAtFrameStart = [] {
    gate::frameStart.store(&ChangeList::applyAll, std::memory_order_release);
    return true;
}();
} // namespace

Feature::~Feature()
{
    if (_changes.queued) ChangeList::remove(*this);
}

namespace {
std::atomic<unsigned int>& counts()
{
    static std::atomic<unsigned int> counts{0};
    return counts;
}

/** A modification count that no array of any feature had before. */
unsigned int newCount()
{
    return counts().fetch_add(1, std::memory_order_relaxed) + 1;
}
} // namespace

void Feature::markChanged(osg::Array& array)
{
    array.dirty();
    array.setModifiedCount(newCount());
}

void Feature::markNew(osg::Array& array)
{
    array.setModifiedCount(newCount());
}

void Feature::markWritten(osg::Array& array)
{
    const unsigned int count = std::max(array.getModifiedCount() + 1, newCount());
    // No later count from newCount() is at or below this one.
    unsigned int last = counts().load(std::memory_order_relaxed);
    while (last < count && !counts().compare_exchange_weak(last, count, std::memory_order_relaxed))
        ;
    array.setModifiedCount(count);
}

void Feature::recordChange(osg::Drawable& drawable, std::initializer_list<osg::Array*> arrays)
{
    Changes& c = _changes;
    for (osg::Array* array : arrays) {
        // The count goes up now, so that what reads it sees a change; the count that no array
        // had before comes when the change is applied, before any draw.
        array->setModifiedCount(array->getModifiedCount() + 1);
        unsigned i = 0;
        while (i < c.count && c.arrays[i] != array)
            ++i;
        if (i == c.count) {
            if (c.count == Changes::kArrays) {
                markChanged(*array); // more arrays than recorded: this one at once
                continue;
            }
            c.arrays[c.count++] = array;
        }
    }
    if (c.drawable && c.drawable != &drawable) c.drawable->dirtyGLObjects();
    c.drawable = &drawable;
    c.pending = true;
    if (!c.queued) enqueue();
}

void Feature::recordLayout()
{
    _changes.layout = true;
    _changes.pending = true;
    if (!_changes.queued) enqueue();
}

void Feature::enqueue()
{
    // The thread drawing the frame (an update or draw callback) changes what that very frame
    // draws: nothing is left for a later frame start.
    if (FrameGate::holdsFrame()) {
        applyRecorded();
        return;
    }
    ChangeList::push(*this);
}

void Feature::applyRecorded()
{
    Changes& c = _changes;
    c.pending = false;
    if (c.layout) {
        c.layout = false;
        applyLayout();
    }
    for (unsigned i = 0; i < c.count; ++i) {
        markChanged(*c.arrays[i]);
        c.arrays[i] = nullptr;
    }
    c.count = 0;
    if (osg::Drawable* drawable = c.drawable) {
        c.drawable = nullptr;
        drawable->dirtyGLObjects();
    }
}

void Feature::setBlending(bool blend)
{
    attribute::setBlending(*this, blend);
}

bool Feature::getBlending() const
{
    return attribute::blending(*this);
}

} // namespace libvelkfeatures
} // namespace zel
