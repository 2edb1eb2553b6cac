#ifndef ZEL_LIBVELKFEATURES_TEXT
#define ZEL_LIBVELKFEATURES_TEXT 1

#include <mutex>
#include <optional>
#include <string>

#include <osg/Vec3>
#include <osgText/String>
#include <osgText/Text>

#include "Feature.h"

namespace zel {
namespace libvelkfeatures {

/** A text label: a node whose one drawable is an osgText::Text. Every operation forwards to that
 *  drawable at once, which keeps the label's whole state; laying the glyphs out, which osgText
 *  does in every setter, waits for the next frame start (or the first read of the drawable's
 *  bound, or a draw), so that several setters in a row lay the glyphs out once.
 *
 *  osgText shares fonts, glyph textures and state sets between all labels without locking, so
 *  every label serialises its calls into osgText on one lock shared by all labels: labels may be
 *  created and changed on several threads at once. The lock guards the labels' own state only;
 *  finding and reading a font file happens outside it.
 *  Drawing a label still has to be kept apart from changes to it by the host. */
class VELKFEATURES_EXPORT Text : public Feature {
public:
    /** Builds a label whose drawable has osgText's defaults. */
    Text();

    /** Sets the string to show as osgText's one-argument form takes it: one character per byte.
     *  For text beyond ASCII, pass its code points instead, for instance
     *  osgText::String(utf8, osgText::String::ENCODING_UTF8). */
    void setText(const std::string& text);

    /** Sets the string to show, one Unicode code point per element. */
    void setText(const osgText::String& text);

    /** Sets the font, by name or by path, as osgText resolves it: readFont(font), then, when it
     *  gives a font, setFont(the font). The file is read in the caller's context: native code
     *  that holds a FrameGate::Change calls readFont before it enters the change instead, so
     *  that no frame waits for the file. */
    void setFont(const std::string& font);

    /** Gives the label a font that readFont gave; null means osgText's default font. */
    void setFont(osgText::Font* font);

    /** The font that setFont(name) gives a label, found as osgText finds it and read by FreeType
     *  (a texture font, .txf, by osgText's own reader, from the file opened again once it was read
     *  as a regular file; a FIFO put in its place meanwhile holds up only this call):
     *  null, osgText's default font, for the empty name; nothing when there is no font to load
     *  (a texture font whose header and tables do not fit its file, whose texture is not 1 to
     *  4096 texels a side, or whose glyph lies outside its texture, is refused with a warning,
     *  unread by osgText, and so is one replaced or changed between that check and osgText's
     *  reading),
     *  when the name, or the file that osgText finds for it, is anything but a regular file (a
     *  FIFO, a device, a directory, a socket), which is never opened, or cannot be looked up (too
     *  long, no permission). The file is opened so that nothing can make the open wait (a FIFO put
     *  in its place meanwhile is refused) and read through that descriptor; its font is kept, so
     *  that a path read before is not read again. Takes no lock of the labels and no frame gate
     *  while it reads: other labels, frames and font reads go on meanwhile. */
    static std::optional<osg::ref_ptr<osgText::Font>> readFont(const std::string& name);

    /** Sets the character height with an aspect ratio of 1 and lays the glyphs out again. */
    void setCharacterSize(float height);

    /** Sets how the character size relates to the screen. */
    void setCharacterSizeMode(osgText::Text::CharacterSizeMode mode);

    /** Sets the width beyond which lines wrap; 0 or less means none. */
    void setMaximumWidth(float width);

    /** Sets the height beyond which lines are dropped; 0 or less means none. */
    void setMaximumHeight(float height);

    /** Sets the direction in which the characters run. */
    void setLayout(osgText::Text::Layout layout);

    /** Sets which point of the text block stands at the position. */
    void setAlignment(osgText::Text::AlignmentType alignment);

    /** Sets the plane in which the text lies. */
    void setAxisAlignment(osgText::Text::AxisAlignment axis);

    /** Turns the text to face the screen, or stops doing so. */
    void setAutoRotateToScreen(bool autoRotate);

    /** Places the label. */
    void setPosition(const osg::Vec3& position);

    /** Sets the text colour. */
    virtual void setColor(const osg::Vec4& color);

    /** Returns the drawable's own text colour; the reference follows later changes. Reads the
     *  drawable without the lock, like any read of a feature that its owner does not change. */
    virtual const osg::Vec4& getColor() const { return _text->getColor(); }

    /** Whether the feature draws something within tolerance of the ray; see Feature. */
    virtual bool pickRay(const osg::Vec3& origin, const osg::Vec3& direction, float tolerance,
                         PickResult& result) const;

    /** Sets the kind of backdrop drawn behind the text. */
    void setBackdropType(osgText::Text::BackdropType type);

    /** Sets the backdrop's horizontal and vertical offset. */
    void setBackdropOffset(float horizontal, float vertical);

    /** Sets the backdrop colour. */
    void setBackdropColor(const osg::Vec4& color);

    /** Returns the string shown, one Unicode code point per element; the reference follows
     *  later changes. */
    const osgText::String& getText() const { return _text->getText(); }

    /** Returns the file name of the label's font, as osgText loaded it; empty while the label
     *  draws with osgText's default font. */
    std::string getFont() const;

    /** Returns the character height. */
    float getCharacterHeight() const { return _text->getCharacterHeight(); }

    /** Returns the ratio of a character's width to its height. */
    float getCharacterAspectRatio() const { return _text->getCharacterAspectRatio(); }

    /** Returns how the character size relates to the screen. */
    osgText::Text::CharacterSizeMode getCharacterSizeMode() const
    {
        return _text->getCharacterSizeMode();
    }

    /** Returns the width beyond which lines wrap; 0 or less means none. */
    float getMaximumWidth() const { return _text->getMaximumWidth(); }

    /** Returns the height beyond which lines are dropped; 0 or less means none. */
    float getMaximumHeight() const { return _text->getMaximumHeight(); }

    /** Returns the direction in which the characters run. */
    osgText::Text::Layout getLayout() const { return _text->getLayout(); }

    /** Returns which point of the text block stands at the position. */
    osgText::Text::AlignmentType getAlignment() const { return _text->getAlignment(); }

    /** Returns the plane in which the text lies. */
    osgText::Text::AxisAlignment getAxisAlignment() const { return _text->getAxisAlignment(); }

    /** Returns whether the label turns to face the screen. */
    bool getAutoRotateToScreen() const { return _text->getAutoRotateToScreen(); }

    /** Returns the label's position; the reference follows later moves. */
    const osg::Vec3& getPosition() const { return _text->getPosition(); }

    /** Returns the kind of backdrop drawn behind the text. */
    osgText::Text::BackdropType getBackdropType() const { return _text->getBackdropType(); }

    /** Returns the backdrop's horizontal offset, as a fraction of the character height. */
    float getBackdropHorizontalOffset() const { return _text->getBackdropHorizontalOffset(); }

    /** Returns the backdrop's vertical offset, as a fraction of the character height. */
    float getBackdropVerticalOffset() const { return _text->getBackdropVerticalOffset(); }

    /** Returns the backdrop colour; the reference follows later changes. */
    const osg::Vec4& getBackdropColor() const { return _text->getBackdropColor(); }

    /** The lock under which labels call into osgText. Native code that creates or changes its
     *  own osgText objects on other threads may take it too, but must not call a Text operation
     *  or let go of a Text while it holds it: the lock is not recursive. */
    static std::mutex& osgTextMutex();

protected:
    virtual ~Text();

    /** Lays the glyphs out, once, after the setters that left them out of date. */
    virtual void applyLayout();

    osg::ref_ptr<osgText::Text> _text;
};

} // namespace libvelkfeatures
} // namespace zel

#endif
