#ifndef VYXTEXTURE_H
#define VYXTEXTURE_H

#endif
