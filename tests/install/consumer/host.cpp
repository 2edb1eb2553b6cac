// Draws a feature through the installed scene host, headers and libraries alone: a point at the
// origin, 5 pixels wide, must light the middle of the frame and leave a corner dark.
#include <cstdio>

#include <osg/ref_ptr>

#include <velkfeatures/frameGate.h>
#include <velkfeatures/point3D.h>

#include "SceneHost.h"

int main()
{
    zel::scenehost::SceneHost host(32, 32);
    osg::ref_ptr<zel::libvelkfeatures::Point3D> point = new zel::libvelkfeatures::Point3D;
    {
        zel::libvelkfeatures::FrameGate::Change change;
        point->setColor(osg::Vec4(1.0f, 1.0f, 1.0f, 1.0f));
    }
    if (!host.addNode(point.get())) {
        std::fprintf(stderr, "host_consumer: the host refused the point\n");
        return 1;
    }
    host.setPointSize(5.0f);
    host.render();
    const osg::Vec4ub middle = host.pixel(16, 16);
    const osg::Vec4ub corner = host.pixel(0, 0);
    if (middle.r() < 200 || corner.r() > 50) {
        std::fprintf(stderr, "host_consumer: the point was not drawn (middle %d, corner %d)\n",
                     middle.r(), corner.r());
        return 1;
    }
    std::printf("host_consumer: the installed scene host drew the point\n");
    return 0;
}
