#pragma once
// The "TYX" factories: what the records of a framework resource file become.
//
//   type name   context                  result (owned by the caller)
//   "Bitmap"    not used                 a new DibContext over the BMP file
//                                        image at position 0, or null when
//                                        the blob is no BMP or too short
//   "String"    not used                 a new String of the text at 0
//   "Dialog"    a WindowCreator or null  the creator's window, or without
//                                        creator a malloc'ed extended dialog
//                                        template (free it with free)
//   "Window"    a WindowCreator          the creator's window
//   "FrameWindow" a FrameCreatorPair     a FrameWindow, its client made from
//                                        the record's first child
//
// A record of a type derived from one of these is built by the nearest
// ancestor's factory. The factories read a record's values by attribute
// position, so the file's types put these attributes there:
//
//   0 string text (window text, caption, title)   1, 2 long x, y
//   3, 4 long cx, cy   5 long style   6 long extended style
//   "Dialog": 8 string font face, 9 long point size, 10 long weight,
//             11 long italic (low byte) and character set (high byte)
//   "Control" (a dialog's item): 8 string window class; its window id is
//             its record name read as a decimal number
//   "FrameWindow": 9 string menu number, 11 string icon number or name,
//             12 long frame flag (the frame creator's flag)
//   "TReference" (a frame's client that is another resource): 0 string
//             resource name, 1 string type name
//
// A position the record does not have reads as 0 or as empty text. Further
// "TYX" factories (the frame window's among them) come from the library's
// upper parts and are added after these (CoreHooks.h).
// Creators follow the rule of Resources.h: taken (and deleted) only with a
// result. A frame's client is made with a copy of the pair's client
// creator, and a frame creator that makes no FrameWindow gives null, its
// window and the client deleted. Factories do not trace; exceptions of
// window constructors pass through to the caller of the lookup. GUI thread
// only.

#include "tyx/Resources.h"

namespace tyx {

// The attribute positions above, for the factories.
namespace tyxrecord {
enum : int {
    kText = 0,
    kX = 1,
    kY = 2,
    kCx = 3,
    kCy = 4,
    kStyle = 5,
    kExStyle = 6,
};
enum DialogPosition : int { kFace = 8, kPointSize = 9, kWeight = 10, kItalicCharset = 11 };
enum ControlPosition : int { kClassName = 8 };
enum FramePosition : int { kMenuNumber = 9, kIcon = 11, kFrameFlag = 12 };
enum ReferencePosition : int { kReferenceName = 0, kReferenceType = 1 };
enum BitmapPosition : int { kBitmapFile = 0 };
} // namespace tyxrecord

class TYX_API TyxResourceFactoryRegistry : public ResourceFactoryRegistry {
public:
    TyxResourceFactoryRegistry();
    const char* GetKind() const override { return "TYX"; }
};

} // namespace tyx
