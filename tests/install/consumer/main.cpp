// Builds a scene from the three kinds of feature through the installed headers and library, and
// checks that the nodes are what a scene graph expects.
#include <cstdio>

#include <osg/Group>
#include <osg/ref_ptr>

#include <features/point3D.h>
#include <features/pointset3D.h>
#include <features/text.h>

using namespace zel::libvelkfeatures;

int main()
{
    osg::ref_ptr<osg::Group> scene = new osg::Group;
    osg::ref_ptr<Point3D> point = new Point3D;
    osg::ref_ptr<PointSet3D> set = new PointSet3D;
    osg::ref_ptr<Text> label = new Text;
    point->setPosition(osg::Vec3(1.0f, 2.0f, 3.0f));
    set->addPoint(osg::Vec3(4.0f, 5.0f, 6.0f));
    label->setText("installed");
    scene->addChild(point.get());
    scene->addChild(set.get());
    scene->addChild(label.get());

    Feature* asFeature = dynamic_cast<Feature*>(scene->getChild(0));
    if (scene->getNumChildren() != 3 || asFeature != point.get() ||
        point->getPosition() != osg::Vec3(1.0f, 2.0f, 3.0f)) {
        std::fprintf(stderr, "consumer: the installed library does not behave as built\n");
        return 1;
    }
    std::printf("consumer: %u features in the scene\n", scene->getNumChildren());
    return 0;
}
