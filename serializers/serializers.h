#ifndef ZEL_LIBVELKFEATURES_SERIALIZERS
#define ZEL_LIBVELKFEATURES_SERIALIZERS 1

#include "velkfeatures_serializers_export.h"

namespace zel {
namespace libvelkfeatures {

/** Installs this library's corrections to OpenSceneGraph's file serializers into osgDB's registry
 *  of this process. A host that writes or reads scenes holding labels (.osgt, .osgx, .osgb) calls
 *  it once, before it reads or writes any file; later calls do nothing. It links
 *  velkfeatures::serializers (libvelkfeatures_serializers), which links osgDB.
 *
 *  At present it corrects the field "Text" of osgText::TextBase, the label's string, which
 *  OpenSceneGraph 3.6.5 writes in a form that its own reader cannot read whenever the label holds
 *  a character above U+00FF or a U+0000: such a label comes back empty from .osgt and .osgx, a
 *  .osgb file holding one does not load, and U+0100 comes back as U+0000. The corrected field
 *  writes a label of characters U+0001 to U+00FF as the stock writer does (one byte each) and
 *  any other label as an array of code points, the form that the stock reader expects, so that
 *  stock OpenSceneGraph 3.6.5 programs read the files correctly without this correction. It
 *  reads both, and also the unreadable form of .osgt and .osgx files written without it. A .osgb
 *  file written without it that holds such a label stays unreadable. A label whose character
 *  count is negative or larger than what the file has left to read makes the file fail to load,
 *  with a message naming the count, before anything is allocated for it.
 *
 *  The correction takes the place of the stock field in the osgText::TextBase wrapper, so that
 *  the fields keep their order and the files their layout; osgText::Text, osgText::Text3D and
 *  osgText::FadeText share it. Installing loads osgDB's serializer plugin for osgText. It changes
 *  osgDB's registry without a lock of osgDB's own: call it before other threads read or write
 *  files.
 *
 *  Returns true when the correction is in place, false when osgDB has no serializer plugin for
 *  osgText or its wrapper has no field "Text" (a version of OpenSceneGraph that this correction
 *  does not know); the stock field stays in place then. */
VELKFEATURES_SERIALIZERS_EXPORT bool installSerializers();

} // namespace libvelkfeatures
} // namespace zel

#endif
