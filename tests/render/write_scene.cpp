// Writes a scene holding one feature of each kind of the list of kinds (feature_kinds.h) through
// the scene host (osgDB) to the file named by the first argument, for osgconv to read back;
// check_converted_scene.cmake knows what each kind's feature holds, and finds it by its name,
// the kind's. A kind without its fill below does not compile.

#include <iostream>

#include <osg/ref_ptr>
#include <osgDB/FileNameUtils>
#include <osgDB/FileUtils>

#include "SceneHost.h"
#include "feature_kinds.h"

namespace {

using namespace zel::libvelkfeatures;

void fill(Point3D& point)
{
    point.setPosition(osg::Vec3(1, 2, 3));
    point.setColor(osg::Vec4(1, 0, 0, 1));
}

void fill(PointSet3D& set)
{
    set.addPoint(osg::Vec3(0, 0, 0));
    set.addPoint(osg::Vec3(1, 0, 0));
    set.addPoint(osg::Vec3(0, 1, 0));
    set.setColor(osg::Vec4(0, 1, 0, 1));
}

void fill(PointCloud3D& cloud)
{
    cloud.addPoint(osg::Vec3(4, 5, 6), osg::Vec4(1, 0, 1, 1));
    cloud.addPoint(osg::Vec3(7, 8, 9), osg::Vec4(0, 0, 1, 1));
}

void fill(Polyline3D& line)
{
    const osg::Vec3 vertices[] = {{-1, -2, 0}, {3, -2, 0}, {3, 4, 0}, {-1, 4, 5}};
    line.addPoints(vertices, 4);
    line.setColor(osg::Vec4(0, 1, 1, 1));
    line.setLineWidth(3);
}

void fill(Text& text)
{
    text.setText("osgconv label");
    text.setBackdropType(osgText::Text::OUTLINE);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: velkfeatures_write_scene FILE.osgt\n";
        return 2;
    }
    try {
        zel::scenehost::SceneHost host(64, 64);
        host.setPointSize(8.0f); // the host's own state is written with the scene
        velktest::forEachKind([&](auto* kind) {
            using Kind = std::remove_pointer_t<decltype(kind)>;
            osg::ref_ptr<Kind> feature = new Kind;
            feature->setName(velktest::KindOf<Kind>::name);
            fill(*feature);
            host.addNode(feature.get());
        });
        osgDB::makeDirectoryForFile(argv[1]);
        if (!host.writeScene(argv[1])) return 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    std::cout << "wrote " << argv[1] << "\n";
    return 0;
}
