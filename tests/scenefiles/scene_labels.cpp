// velkfeatures_scene_labels FILE LABEL...: reads FILE through osgDB with velkfeatures' serializers
// and checks that its labels are exactly the LABELs (UTF-8, in any order) and that reading it
// raised no warning. Exits 0 when they are, 1 saying what differs.

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include <osgText/String>

#include "scene_files.h"
#include "serializers/serializers.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: velkfeatures_scene_labels FILE LABEL...\n";
        return 2;
    }
    using namespace scenefiles;
    catchWarnings();
    if (!zel::libvelkfeatures::installSerializers()) {
        std::cerr << "installSerializers() failed\n";
        return 1;
    }
    osg::ref_ptr<osg::Node> scene = readScene(argv[1]);
    if (!scene) {
        std::cerr << argv[1] << " did not load\n";
        return 1;
    }
    std::vector<std::string> found;
    for (const Codes& codes : labelsIn(scene.get())) {
        osgText::String text;
        text.assign(codes.begin(), codes.end());
        found.push_back(text.createUTF8EncodedString());
    }
    std::vector<std::string> expected(argv + 2, argv + argc);
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    int status = 0;
    for (const std::string& warning : takeWarnings()) {
        std::cerr << argv[1] << ": warning while reading: " << warning << "\n";
        status = 1;
    }
    if (found != expected) {
        std::cerr << argv[1] << ": the labels differ; found:\n";
        for (const std::string& label : found)
            std::cerr << "  \"" << label << "\"\n";
        std::cerr << "expected:\n";
        for (const std::string& label : expected)
            std::cerr << "  \"" << label << "\"\n";
        status = 1;
    }
    if (status == 0) std::cout << argv[1] << ": " << found.size() << " labels, all as expected\n";
    return status;
}
