/*
 * Warnings that osg prints gather in one mutex-guarded string, which the handler set by
 * catchWarnings fills and takeWarnings empties, splits into lines and filters. Labels travel as
 * plain code points: writeLabels turns them into Text nodes in a file, and readScene followed by
 * labelsIn gets them back. osgconv goes through the shell and reads its output back from a log
 * file beside the output file.
 */
#include "scene_files.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <regex>
#include <sstream>

#include <sys/wait.h>

#include <osg/Drawable>
#include <osg/Group>
#include <osg/NodeVisitor>
#include <osg/Notify>
#include <osgDB/ReadFile>
#include <osgDB/WriteFile>
#include <osgText/TextBase>

#include "features/text.h"

namespace scenefiles {

namespace {

std::mutex warningsMutex;
// Raw text, not lines: a message may end without a line break, so splitting waits for warningsIn.
std::string warningsCaught;

/** Prints as osg's default handler does and keeps warnings and worse. */
class CatchingHandler : public osg::NotifyHandler {
public:
    void notify(osg::NotifySeverity severity, const char* message) override
    {
        std::fputs(message, stderr);
        // Severity numbers grow as gravity falls: NOTICE (3) is printed but not kept, WARN (2) and
        // FATAL (1) are.
        if (severity > osg::WARN) return;
        std::lock_guard<std::mutex> lock(warningsMutex);
        warningsCaught += message;
    }
};

class CollectLabels : public osg::NodeVisitor {
public:
    CollectLabels() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}

    void apply(osg::Drawable& drawable) override
    {
        if (const auto* label = dynamic_cast<const osgText::TextBase*>(&drawable))
            labels.emplace_back(label->getText().begin(), label->getText().end());
    }

    std::vector<Codes> labels;
};

std::string quoted(const std::string& s)
{
    // Inside single quotes the shell expands nothing; a quote must close, be escaped and reopen,
    // so it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

void catchWarnings()
{
    osg::setNotifyLevel(osg::WARN);
    osg::setNotifyHandler(new CatchingHandler);
}

std::vector<std::string> warningsIn(const std::string& output)
{
    // Stock .osgx reading of any label's state set (UniformList and DefineList values).
    static const std::regex known("^XmlInputIterator::readProperty\\(\\): Unmatched property "
                                  "(ON|OFF|SupportsDisplayList), expecting Value$");
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        // regex_match needs the whole line to fit, so a known message with anything added is still
        // reported.
        if (line.empty() || std::regex_match(line, known)) continue;
        // osgconv reports what it did on its output too.
        if (line.rfind("Data written to", 0) == 0) continue;
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> takeWarnings()
{
    std::string caught;
    {
        std::lock_guard<std::mutex> lock(warningsMutex);
        // Swapping under the lock takes and empties in one step, so a warning raised meanwhile
        // waits for the next call.
        caught.swap(warningsCaught);
    }
    return warningsIn(caught);
}

bool writeLabels(const std::vector<Codes>& labels, const std::string& path)
{
    osg::ref_ptr<osg::Group> scene = new osg::Group;
    for (const Codes& codes : labels) {
        osg::ref_ptr<zel::libvelkfeatures::Text> label = new zel::libvelkfeatures::Text;
        osgText::String text;
        text.assign(codes.begin(), codes.end());
        label->setText(text);
        scene->addChild(label.get());
    }
    // Without this, a failed write could leave an older file to be read as the new one.
    std::remove(path.c_str());
    return osgDB::writeNodeFile(*scene, path);
}

std::vector<Codes> labelsIn(osg::Node* node)
{
    CollectLabels collect;
    if (node) node->accept(collect);
    return collect.labels;
}

osg::ref_ptr<osg::Node> readScene(const std::string& path)
{
    // No cache: every read goes to the file as it is now.
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
    options->setObjectCacheHint(osgDB::Options::CACHE_NONE);
    return osgDB::readRefNodeFile(path, options.get());
}

ChildRun osgconv(const std::string& in, const std::string& out)
{
    const std::string log = out + ".log";
    std::remove(out.c_str());
    const std::string command =
        quoted(VELK_OSGCONV) + " " + quoted(in) + " " + quoted(out) + " > " + quoted(log) + " 2>&1";
    const int raw = std::system(command.c_str());
    ChildRun run;
    // A normal exit with 1 gives 1, and death by a signal gives -1; the shell itself exits with
    // 127 when it cannot find the program.
    run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.output = fileText(log);
    return run;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string describe(const Codes& codes)
{
    std::string out;
    // The longest piece is a space, "U+", eight hex digits and the terminator: 12 bytes.
    char buffer[16];
    for (unsigned int c : codes) {
        std::snprintf(buffer, sizeof buffer, "%sU+%04X", out.empty() ? "" : " ", c);
        out += buffer;
    }
    return out.empty() ? "(empty)" : out;
}

} // namespace scenefiles
