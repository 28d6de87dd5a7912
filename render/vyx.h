// The render core: camera and transforms, QTF textures, QBF bitmap fonts.
//
// Where it lives: vyxcamera.h / vyxcamera.cpp (camera, transforms, plane
// normal); vyxtexture.h with vyxtexture.cpp (QTF loading and the mip chain)
// and vyxmip.cpp (vyxShrinkImage, the box filter); vyxfont.h with
// vyxfont.cpp (QBF font loading and release) and vyxprint.cpp (printing).
// The heap seam the engine allocates through is common/vyxmem.
#ifndef VYX_H
#define VYX_H

#include "vyxcamera.h"
#include "vyxtexture.h"
#include "vyxfont.h"

#endif
