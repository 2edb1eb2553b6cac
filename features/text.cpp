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
        _text = new osgText::Text;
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
    _text = nullptr;
    removeDrawables(0, getNumDrawables());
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
