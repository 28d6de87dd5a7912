#ifndef VYXFONT_H
#define VYXFONT_H

#endif
