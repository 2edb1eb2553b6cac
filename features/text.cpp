#include "text.h"

#include <cerrno>

#include <sys/stat.h>

#include <osgText/Font>

namespace zel {
namespace libvelkfeatures {

namespace {
using Lock = std::lock_guard<std::mutex>;

/** Whether a font may be read from path: false for anything there but a regular file (a FIFO,
 *  a device, a directory, a socket), which is never to be opened: opening a FIFO waits for a
 *  writer, and a device may never end. False too for a path that the system cannot look up
 *  (too long, a loop of links, no permission). A path with nothing there is no file to open,
 *  and may be read as a name: osgText looks for it elsewhere or substitutes a font for it. */
bool mayRead(const std::string& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) == 0) return S_ISREG(status.st_mode);
    return errno == ENOENT || errno == ENOTDIR;
}

/** The font that name gives, found and read as osgText finds and reads it; null when there is
 *  none to load, or when the name, or the file that osgText finds for it, may not be read.
 *  Finding looks at the file system without opening anything. */
osg::ref_ptr<osgText::Font> loadFont(const std::string& name)
{
    const std::string file = osgText::findFontFile(name);
    if (!mayRead(name) || (!file.empty() && !mayRead(file))) return nullptr;
    return osgText::readRefFontFile(file.empty() ? name : file);
}
/** The label's drawable: an osgText::Text that leaves laying its glyphs out, which every osgText
 *  setter does at once, to the label's next frame start, or to the first read of its bound or
 *  draw before that; several setters in a row then lay the glyphs out once. It stays an
 *  osgText::Text to every reader and writer of scenes. Once its label has gone, it lays out at
 *  once again, as osgText does. */
class LabelText : public osgText::Text {
public:
    explicit LabelText(Feature& owner) : _owner(&owner) {}

    /** Lays the glyphs out if a setter left them out of date; under the label lock. */
    void layOut()
    {
        if (!_stale) return;
        _stale = false;
        osgText::Text::computeGlyphRepresentation();
    }

    /** The label lets go (allocating nothing): glyphs out of date are laid out when read or
     *  drawn, and later setters lay them out at once. */
    void release() { _owner = nullptr; }

    osg::BoundingBox computeBoundingBox() const override
    {
        layOutForReading();
        return osgText::Text::computeBoundingBox();
    }

    void drawImplementation(osg::RenderInfo& renderInfo) const override
    {
        layOutForReading();
        osgText::Text::drawImplementation(renderInfo);
    }

protected:
    ~LabelText() override {}

    void computeGlyphRepresentation() override
    {
        if (!_owner) {
            osgText::Text::computeGlyphRepresentation();
            return;
        }
        _stale = true;
        // The bound comes from the layout: its next reader lays the glyphs out.
        dirtyBound();
        _owner->recordLayout();
    }

private:
    /** A bound or a draw needs the glyphs: lays them out, if out of date, under the lock. */
    void layOutForReading() const
    {
        if (!_stale) return;
        Lock lock(zel::libvelkfeatures::Text::osgTextMutex());
        const_cast<LabelText*>(this)->layOut();
    }

    Feature* _owner;
    bool _stale = false;
};

} // namespace

std::mutex& Text::osgTextMutex()
{
    static std::mutex mutex;
    return mutex;
}

Text::Text()
{
    // osgText's constructor reaches the shared default font.
    Lock lock(osgTextMutex());
    try {
        _text = new LabelText(*this);
        addDrawable(_text.get());
    } catch (...) {
        // Let the drawable go while the lock is still held, not while the node unwinds.
        removeDrawables(0, getNumDrawables());
        _text = nullptr;
        throw;
    }
}

Text::~Text()
{
    // The last reference to the drawable may go here, and with it references into shared fonts.
    Lock lock(osgTextMutex());
    // Whoever still holds the drawable has it lay its glyphs out by itself from now on.
    if (_text.valid()) static_cast<LabelText*>(_text.get())->release();
    _text = nullptr;
    removeDrawables(0, getNumDrawables());
}

void Text::applyLayout()
{
    Lock lock(osgTextMutex());
    static_cast<LabelText*>(_text.get())->layOut();
}

void Text::setText(const std::string& text)
{
    Lock lock(osgTextMutex());
    _text->setText(text);
}

void Text::setText(const osgText::String& text)
{
    Lock lock(osgTextMutex());
    _text->setText(text);
}

void Text::setFont(const std::string& font)
{
    // Finding and reading a font file may take long, so it runs without the lock; osgText keeps
    // its own lock around reading fonts and its cache of them. Only the label takes the lock.
    osg::ref_ptr<osgText::Font> loaded;
    if (!font.empty()) {
        loaded = loadFont(font);
        if (!loaded) return;
    }
    Lock lock(osgTextMutex());
    _text->setFont(loaded);
}

std::string Text::getFont() const
{
    // Fonts are shared between labels; read this one's name under the lock that guards them.
    Lock lock(osgTextMutex());
    const osgText::Font* font = _text->getFont();
    return font ? font->getFileName() : std::string();
}

void Text::setCharacterSize(float height)
{
    Lock lock(osgTextMutex());
    _text->setCharacterSize(height, 1.0f);
    _text->update();
}

void Text::setCharacterSizeMode(osgText::Text::CharacterSizeMode mode)
{
    Lock lock(osgTextMutex());
    _text->setCharacterSizeMode(mode);
}

void Text::setMaximumWidth(float width)
{
    Lock lock(osgTextMutex());
    _text->setMaximumWidth(width);
}

void Text::setMaximumHeight(float height)
{
    Lock lock(osgTextMutex());
    _text->setMaximumHeight(height);
}

void Text::setLayout(osgText::Text::Layout layout)
{
    Lock lock(osgTextMutex());
    _text->setLayout(layout);
}

void Text::setAlignment(osgText::Text::AlignmentType alignment)
{
    Lock lock(osgTextMutex());
    _text->setAlignment(alignment);
}

void Text::setAxisAlignment(osgText::Text::AxisAlignment axis)
{
    Lock lock(osgTextMutex());
    _text->setAxisAlignment(axis);
}

void Text::setAutoRotateToScreen(bool autoRotate)
{
    Lock lock(osgTextMutex());
    _text->setAutoRotateToScreen(autoRotate);
}

void Text::setPosition(const osg::Vec3& position)
{
    Lock lock(osgTextMutex());
    _text->setPosition(position);
}

void Text::setColor(const osg::Vec4& color)
{
    Lock lock(osgTextMutex());
    _text->setColor(color);
}

void Text::setBackdropType(osgText::Text::BackdropType type)
{
    Lock lock(osgTextMutex());
    _text->setBackdropType(type);
}

void Text::setBackdropOffset(float horizontal, float vertical)
{
    Lock lock(osgTextMutex());
    _text->setBackdropOffset(horizontal, vertical);
}

void Text::setBackdropColor(const osg::Vec4& color)
{
    Lock lock(osgTextMutex());
    _text->setBackdropColor(color);
}

} // namespace libvelkfeatures
} // namespace zel
