#include "serializers.h"

#include <algorithm>
#include <cstddef>
#include <ios>
#include <istream>
#include <mutex>
#include <string>
#include <unordered_map>

#include <osg/Array>
#include <osg/Notify>
#include <osg/observer_ptr>
#include <osg/ref_ptr>
#include <osgDB/DataTypes>
#include <osgDB/InputStream>
#include <osgDB/ObjectWrapper>
#include <osgDB/OutputStream>
#include <osgDB/Registry>
#include <osgText/String>
#include <osgText/TextBase>

namespace zel {
namespace libvelkfeatures {

namespace {

/** True when every character fits one byte and none is U+0000: the stock writer's string form,
 *  which stock readers read back one byte per character. */
bool oneBytePerCharacter(const osgText::String& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](unsigned int c) { return c >= 1 && c <= 0xFF; });
}

/** The code point arrays written for labels. osgDB's OutputStream knows an array by its address
 *  and writes an address it has met before as a reference to the earlier array; an array made for
 *  one write and freed at once lets the next label's array take the same address and be written
 *  as a reference to the first label's text. So each label keeps its array for as long as the
 *  label lives; arrays of labels that are gone are dropped now and then. */
class LabelArrays {
public:
    osg::ref_ptr<osg::UIntArray> codesOf(const osgText::TextBase& label)
    {
        const osgText::String& text = label.getText();
        std::lock_guard<std::mutex> lock(_mutex);
        Entry& entry = _entries[&label];
        // A dead label's entry may be found again at a new label's address: start afresh then.
        if (entry.label.get() != &label || !entry.codes.valid() ||
            !std::equal(entry.codes->begin(), entry.codes->end(), text.begin(), text.end())) {
            entry.label = &label;
            entry.codes = new osg::UIntArray(text.begin(), text.end());
        }
        osg::ref_ptr<osg::UIntArray> codes = entry.codes;
        if (_entries.size() >= _dropAt) dropDeadLabels();
        return codes;
    }

private:
    struct Entry {
        osg::observer_ptr<const osgText::TextBase> label;
        osg::ref_ptr<osg::UIntArray> codes;
    };

    void dropDeadLabels()
    {
        for (auto it = _entries.begin(); it != _entries.end();) {
            if (it->second.label.valid())
                ++it;
            else
                it = _entries.erase(it);
        }
        _dropAt = std::max<std::size_t>(kFirstDrop, 2 * _entries.size());
    }

    static constexpr std::size_t kFirstDrop = 64;
    std::mutex _mutex;
    std::unordered_map<const osgText::TextBase*, Entry> _entries;
    std::size_t _dropAt = kFirstDrop;
};

LabelArrays& labelArrays()
{
    static LabelArrays* arrays = new LabelArrays; // never destroyed: writes may run during exit
    return *arrays;
}

/** The parts of osgDB's InputStream that a bounded read of a label's text needs: the iterator that
 *  reads the file, and the arrays read so far by their IDs. */
class StreamParts : public osgDB::InputStream {
public:
    static osgDB::InputIterator* iterator(osgDB::InputStream& is)
    {
        return (is.*&StreamParts::_in).get();
    }
    static ArrayMap& arrays(osgDB::InputStream& is) { return is.*&StreamParts::_arrayMap; }
};

/** How many bytes of the file are left to read, as far as its stream tells; the whole stream for
 *  a reader that took the file in at once (.osgx), whose stream is at its end. */
std::streamoff bytesLeft(osgDB::InputStream& is)
{
    osgDB::InputIterator* iterator = StreamParts::iterator(is);
    std::istream* stream = iterator ? iterator->getStream() : nullptr;
    std::streambuf* buffer = stream ? stream->rdbuf() : nullptr;
    if (!buffer) return 0;
    const std::streamoff here = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    const std::streamoff end = buffer->pubseekoff(0, std::ios_base::end, std::ios_base::in);
    if (here < 0 || end < 0) return 0;
    buffer->pubseekoff(here, std::ios_base::beg, std::ios_base::in);
    return here == end && !is.isBinary() ? end : end - here;
}

/** Whether count characters, each taking at least one byte, fit in what the file has left;
 *  refuses the file, naming the count, when they do not, before anything is allocated. */
bool countFits(osgDB::InputStream& is, long long count)
{
    if (count >= 0 && count <= bytesLeft(is)) return true;
    is.throwException("velkfeatures: a label's character count of " + std::to_string(count) +
                      " is more than the file holds");
    return false;
}

/** count code points, read one by one once count is known to fit in what the file has left; null,
 *  with the file refused, when it does not. */
osg::ref_ptr<osg::UIntArray> readCounted(osgDB::InputStream& is, long long count)
{
    if (!countFits(is, count)) return nullptr;
    osg::ref_ptr<osg::UIntArray> codes = new osg::UIntArray(std::size_t(count));
    for (unsigned int& code : *codes)
        is >> code;
    return codes;
}

/** The array form that InputStream::readArray reads, for the code points of a label: an array
 *  read before, by its ID, or a new one whose count is checked against the file first. */
osg::ref_ptr<osg::Object> readCodePoints(osgDB::InputStream& is)
{
    unsigned int id = 0;
    is >> is.PROPERTY("ArrayID") >> id;
    if (is.getException()) return nullptr;
    osgDB::InputStream::ArrayMap& arrays = StreamParts::arrays(is);
    auto known = arrays.find(id);
    if (known != arrays.end()) return known->second;
    DEF_MAPPEE(ArrayType, type);
    int count = 0;
    is >> type >> count >> is.BEGIN_BRACKET;
    if (is.getException()) return nullptr;
    if (type.get() != osgDB::ID_UINT_ARRAY) {
        is.throwException("velkfeatures: the text of a label is not an array of code points");
        return nullptr;
    }
    osg::ref_ptr<osg::UIntArray> codes = readCounted(is, count);
    if (!codes) return nullptr;
    is >> is.END_BRACKET;
    if (is.getException()) return nullptr;
    arrays[id] = codes;
    return codes;
}

/** The one-byte form: in a binary file a count and the bytes, the count checked against the file
 *  first; a quoted string in the others. */
bool readBytes(osgDB::InputStream& is, std::string& string)
{
    if (!is.isBinary()) {
        is.readWrappedString(string);
        return !is.getException();
    }
    int count = 0;
    is >> count;
    if (is.getException() || !countFits(is, count)) return false;
    string.resize(std::size_t(count));
    if (count == 0) return true;
    is.readCharArray(&string[0], unsigned(count));
    std::istream* stream = StreamParts::iterator(is)->getStream();
    if (stream && stream->fail()) is.throwException("velkfeatures: a label's text is cut short");
    return !is.getException();
}

bool hasText(const osgText::TextBase& label)
{
    return !label.getText().empty();
}

bool writeText(osgDB::OutputStream& os, const osgText::TextBase& label)
{
    const osgText::String& text = label.getText();
    const bool bytes = oneBytePerCharacter(text);
    os << bytes;
    if (bytes) {
        std::string string(text.size(), '\0');
        std::transform(text.begin(), text.end(), string.begin(), [](unsigned int c) {
            return static_cast<char>(static_cast<unsigned char>(c));
        });
        os.writeWrappedString(string);
        os << std::endl;
    } else {
        // The array form that InputStream::readArray reads, not the object form that
        // OutputStream's operator<< writes for arrays in files of version 112 and later.
        os.writeArray(labelArrays().codesOf(label).get());
    }
    return true;
}

/** Reads the object form "osg::UIntArray { UniqueID n ... }" that the stock writer leaves in .osgt
 *  and .osgx files, its class name already matched: the rest of what InputStream::readObject
 *  reads. */
osg::ref_ptr<osg::Object> readObjectForm(osgDB::InputStream& is)
{
    unsigned int id = 0;
    is >> is.BEGIN_BRACKET >> is.PROPERTY("UniqueID") >> id;
    if (is.getException()) return nullptr;
    osg::ref_ptr<osg::Object> object;
    if (is.matchString("vector")) {
        // The one field that the stock writer gives an array of code points: its values, whose
        // count is checked against the file before anything is allocated for them.
        unsigned int count = 0;
        is >> count;
        if (count > 0) is >> is.BEGIN_BRACKET;
        if (is.getException()) return nullptr;
        object = readCounted(is, count);
        if (!object) return nullptr;
        if (count > 0) is >> is.END_BRACKET;
        if (is.getException()) return nullptr;
    } else {
        object = is.readObjectFields("osg::UIntArray", id);
    }
    is.advanceToCurrentEndBracket();
    return object;
}

bool readText(osgDB::InputStream& is, osgText::TextBase& label)
{
    bool bytes = false;
    is >> bytes;
    if (bytes) {
        std::string string;
        if (!readBytes(is, string)) return false;
        label.setText(string);
        return true;
    }
    // The object form starts with the class name. The .osgt reader matches it as the next word
    // and leaves any other word to be read; the .osgx reader matches against the whole value of
    // the element, which holds the flag before the class name, and leaves the stream as it was
    // when that does not match.
    const bool objectForm = !is.isBinary() && (is.matchString("osg::UIntArray") ||
                                               is.matchString("FALSE osg::UIntArray"));
    osg::ref_ptr<osg::Object> read;
    if (objectForm)
        read = readObjectForm(is);
    else
        read = readCodePoints(is);
    if (is.getException()) return false;
    const osg::UIntArray* codes = dynamic_cast<const osg::UIntArray*>(read.get());
    if (!codes) {
        OSG_WARN << "velkfeatures: the text of a label is not an array of code points" << std::endl;
        return false;
    }
    // An empty text is never written; an empty array is the stock writer's reference to the
    // array of an earlier label, written when the two arrays shared an address: the text is lost.
    if (codes->empty()) {
        OSG_WARN << "velkfeatures: the text of a label was not saved in this file" << std::endl;
        return false;
    }
    osgText::String text;
    text.assign(codes->begin(), codes->end());
    label.setText(text);
    return true;
}

/** The corrected field "Text" of osgText::TextBase. */
class LabelTextSerializer : public osgDB::UserSerializer<osgText::TextBase> {
public:
    LabelTextSerializer()
        : osgDB::UserSerializer<osgText::TextBase>("Text", hasText, readText, writeText)
    {
    }
};

} // namespace

bool installSerializers()
{
    static std::mutex mutex;
    // The stock field, kept alive: a thread may still be inside it while it is replaced.
    static osg::ref_ptr<osgDB::BaseSerializer> replaced;
    std::lock_guard<std::mutex> lock(mutex);

    osgDB::ObjectWrapper* wrapper =
        osgDB::Registry::instance()->getObjectWrapperManager()->findWrapper("osgText::TextBase");
    if (!wrapper) return false;
    for (osg::ref_ptr<osgDB::BaseSerializer>& serializer : wrapper->getSerializerList()) {
        if (!serializer.valid() || serializer->getName() != "Text") continue;
        if (dynamic_cast<LabelTextSerializer*>(serializer.get())) return true;
        replaced = serializer;
        serializer = new LabelTextSerializer;
        return true;
    }
    return false;
}

} // namespace libvelkfeatures
} // namespace zel
