// Runs the README's native snippets: host.cpp's functions, then its rendering lines in a window
// of the display, and checks what they did to the scene.
#include "host.cpp"

#include <cstdio>

#include <osg/Point>
#include <osgViewer/Viewer>
#include <velkfeatures/frameGate.h>

namespace {

/** The README's rendering lines, with the names they use. */
void render(osgViewer::Viewer& viewer, osg::ref_ptr<osg::Group> root, std::int64_t handle)
{
#include "render.inc"
}

int fail(const char* what)
{
    std::fprintf(stderr, "readme: %s\n", what);
    return 1;
}

} // namespace

int main()
{
    osg::ref_ptr<osg::Group> scene = new osg::Group;
    addPoint(scene.get());
    osg::ref_ptr<zel::libvelkfeatures::Point3D> point = new zel::libvelkfeatures::Point3D;
    const std::int64_t handle = zel::libvelkfeatures::toHandle(point.get());
    addFeature(scene.get(), handle);
    if (scene->getNumChildren() != 2 || scene->getChild(1) != point.get())
        return fail("the README's functions did not put both points into the scene");

    osgViewer::Viewer viewer;
    viewer.setUpViewInWindow(0, 0, 160, 120);
    osg::ref_ptr<osg::Group> root = new osg::Group;
    const int references = point->referenceCount();
    render(viewer, root, handle);
    if (!viewer.isRealized()) return fail("the viewer drew no frame");
    if (root->getNumChildren() != 0 || point->referenceCount() != references)
        return fail("the README's rendering lines did not give the node back");
    std::printf("readme: native snippets ran, %u points built, one frame drawn\n",
                scene->getNumChildren());
    return 0;
}
