// The render core: camera and transforms, QTF textures, QBF bitmap fonts.
#ifndef VYX_H
#define VYX_H

#include "vyxcamera.h"
#include "vyxtexture.h"
#include "vyxfont.h"

#endif
