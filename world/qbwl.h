// BINWLD reader: the record readers behind vyxLoadBinaryWorld.
//
// Each reader reads its record from the current position of the open file
// and leaves the file just behind the record and everything nested in it.
// fileEnd is the length of the file in bytes: a count is refused before its
// list is allocated when the rest of the file cannot hold that many records.
// A reader gives none for a record that the file does not hold whole (a
// short read, a negative count, too little file left, a portal of fewer
// than three points), after releasing everything it made for it. The
// readers below vyxReadWorld end the process with exit code 1 when the heap
// cannot give a record, a list or a portal point.
#ifndef QBWL_H
#define QBWL_H

#include <cstdio>

#include "vyxworld.h"

// A world whose portals still hold the indexes of their targets, or none.
// Also refuses a world in which an object names a mesh that is not there or
// a portal names a sector that is not there.
VYX_WORLD* vyxReadWorld(std::FILE* file, long fileEnd);
VYX_MESH* vyxReadMesh(std::FILE* file, long fileEnd);
VYX_SECTOR* vyxReadSector(std::FILE* file, long fileEnd);
VYX_OBJECT* vyxReadObject(std::FILE* file, long fileEnd);
VYX_POLYGON* vyxReadPolygon(std::FILE* file, long fileEnd);
VYX_VERTEX* vyxReadVertex(std::FILE* file, long fileEnd);
VYX_PORTAL* vyxReadPortal(std::FILE* file, long fileEnd);

// Replaces every portal's target index with the sector of that index. An
// index outside the world's sectors (which vyxReadWorld never lets through)
// leaves the portal without a target.
void vyxLinkPortals(VYX_WORLD* world);

#endif
