// Writes a scene holding one feature of each kind through the scene host (osgDB) to the file named
// by the first argument, for osgconv to read back.

#include <iostream>

#include <osg/ref_ptr>
#include <osgDB/FileNameUtils>
#include <osgDB/FileUtils>

#include "SceneHost.h"
#include "features/point3D.h"
#include "features/pointset3D.h"
#include "features/text.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: velkfeatures_write_scene FILE.osgt\n";
        return 2;
    }
    using namespace zel::libvelkfeatures;
    try {
        zel::scenehost::SceneHost host(64, 64);
        host.setPointSize(8.0f); // the host's own state is written with the scene

        osg::ref_ptr<Point3D> point = new Point3D;
        point->setPosition(osg::Vec3(1, 2, 3));
        point->setColor(osg::Vec4(1, 0, 0, 1));

        osg::ref_ptr<PointSet3D> set = new PointSet3D;
        set->addPoint(osg::Vec3(0, 0, 0));
        set->addPoint(osg::Vec3(1, 0, 0));
        set->addPoint(osg::Vec3(0, 1, 0));
        set->setColor(osg::Vec4(0, 1, 0, 1));

        osg::ref_ptr<Text> text = new Text;
        text->setText("osgconv label");
        text->setBackdropType(osgText::Text::OUTLINE);

        host.addNode(point.get());
        host.addNode(set.get());
        host.addNode(text.get());
        osgDB::makeDirectoryForFile(argv[1]);
        if (!host.writeScene(argv[1])) return 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    std::cout << "wrote " << argv[1] << "\n";
    return 0;
}
