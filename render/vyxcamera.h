#ifndef VYXCAMERA_H
#define VYXCAMERA_H

#endif
