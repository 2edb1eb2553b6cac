// Builds a scene from the three kinds of feature through the installed headers and library, and
// checks that the nodes are what a scene graph expects, a handle's node included.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <osg/Group>
#include <osg/ref_ptr>

#include <velkfeatures/frameGate.h>
#include <velkfeatures/handle.h>
#include <velkfeatures/point3D.h>
#include <velkfeatures/pointset3D.h>
#include <velkfeatures/text.h>
#include <velkfeatures/version.h>

using namespace zel::libvelkfeatures;

int main(int argc, char** argv)
{
    osg::ref_ptr<osg::Group> scene = new osg::Group;
    osg::ref_ptr<Point3D> point = new Point3D;
    osg::ref_ptr<PointSet3D> set = new PointSet3D;
    osg::ref_ptr<Text> label = new Text;
    {
        // Native changes hold the frame gate shared, as the library's natives do.
        FrameGate::Change change;
        point->setPosition(osg::Vec3(1.0f, 2.0f, 3.0f));
        set->addPoint(osg::Vec3(4.0f, 5.0f, 6.0f));
        label->setText("installed");
    }
    bool framed;
    {
        FrameGate::Frame frame;
        framed = FrameGate::holdsFrame();
    }
    // A host handed a handle, as Java gives it, takes the node by it.
    const std::int64_t handle = toHandle(point.get());
    scene->addChild(nodeFromHandle(handle));
    scene->addChild(set.get());
    scene->addChild(label.get());

    const char* expected = argc > 1 ? argv[1] : VELKFEATURES_VERSION_STRING;
    Feature* asFeature = dynamic_cast<Feature*>(scene->getChild(0));
    if (scene->getNumChildren() != 3 || asFeature != point.get() || nodeFromHandle(0) != nullptr ||
        point->getPosition() != osg::Vec3(1.0f, 2.0f, 3.0f) || point->referenceCount() != 2 ||
        !framed || FrameGate::framePending() ||
        std::strcmp(expected, VELKFEATURES_VERSION_STRING) != 0) {
        std::fprintf(stderr, "consumer: the installed library does not behave as built\n");
        return 1;
    }
    std::printf("consumer: %u features in the scene, libvelkfeatures %s\n", scene->getNumChildren(),
                VELKFEATURES_VERSION_STRING);
    return 0;
}
