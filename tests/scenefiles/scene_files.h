// Helpers of the scene file tests: labels written and read through osgDB, osgDB's warnings
// caught, and the stock osgconv run in a child process.
#ifndef VELK_TESTS_SCENE_FILES
#define VELK_TESTS_SCENE_FILES 1

#include <string>
#include <vector>

#include <osg/Node>
#include <osg/ref_ptr>

namespace scenefiles {

using Codes = std::vector<unsigned int>;

/** Starts catching osgDB's warnings (OSG_WARN and worse) as they are printed. */
void catchWarnings();

/** The warnings caught since the last call, each without its line end; the warnings of stock
 *  OpenSceneGraph's .osgx reader about a state set's uniforms and defines, which every label's
 *  state set raises whether the label's text is read well or not, are left out. */
std::vector<std::string> takeWarnings();

/** The same filter over a program's output. */
std::vector<std::string> warningsIn(const std::string& output);

/** Writes a group of velkfeatures Text nodes, one per entry, through osgDB; false when it fails. */
bool writeLabels(const std::vector<Codes>& labels, const std::string& path);

/** The text of every osgText label below node, in the order of a traversal. */
std::vector<Codes> labelsIn(osg::Node* node);

/** Reads path through osgDB. */
osg::ref_ptr<osg::Node> readScene(const std::string& path);

struct ChildRun {
    int status = -1;    // the exit status, or -1 when the program did not exit normally
    std::string output; // stdout and stderr together
};

/** Runs the stock osgconv on in, writing out, in a child process of its own. */
ChildRun osgconv(const std::string& in, const std::string& out);

/** The contents of a file, or "" when it cannot be read. */
std::string fileText(const std::string& path);

/** Code points as text for messages, "U+0041 U+03A9". */
std::string describe(const Codes& codes);

} // namespace scenefiles

#endif
