// BINWLD reader: the record readers behind vyxLoadBinaryWorld.
//
// Each reader reads its record from the current position of the open file
// and leaves the file just behind the record and everything nested in it.
// When the file's length is known, a count is refused before its list is
// allocated when the rest of the file cannot hold that many records; when
// it is not (a pipe), a list is at most 32767 pointers and its elements are
// made only as their records arrive.
// A reader gives none for a record that the file does not hold whole (a
// short read, a negative count, too little file left, a portal of fewer
// than three points), after releasing everything it made for it. The
// readers below vyxReadWorld end the process with exit code 1 when the heap
// cannot give a record, a list or a portal point.
#ifndef QBWL_H
#define QBWL_H

#include "vyxread.h"
#include "vyxworld.h"

// A world whose portals still hold the indexes of their targets, or none.
// Also refuses a world in which an object names a mesh that is not there or
// a portal names a sector that is not there.
VYX_WORLD* vyxReadWorld(VYX_READER* file);
VYX_MESH* vyxReadMesh(VYX_READER* file);
VYX_SECTOR* vyxReadSector(VYX_READER* file);
VYX_OBJECT* vyxReadObject(VYX_READER* file);
VYX_POLYGON* vyxReadPolygon(VYX_READER* file);
VYX_VERTEX* vyxReadVertex(VYX_READER* file);
VYX_PORTAL* vyxReadPortal(VYX_READER* file);

// Replaces every portal's target index with the sector of that index. An
// index outside the world's sectors (which vyxReadWorld never lets through)
// leaves the portal without a target.
void vyxLinkPortals(VYX_WORLD* world);

#endif
