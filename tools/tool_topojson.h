// tool_topojson.h - the Natural Earth land outlines of world-atlas's TopoJSON
// (land-50m.json, land-110m.json) as rings of longitudes and latitudes, for
// the generators that draw coastlines and the water mask.
#ifndef TERRALUME_TOOLS_TOOL_TOPOJSON_H
#define TERRALUME_TOOLS_TOOL_TOPOJSON_H

#include <string>
#include <vector>

struct PointF {
    double x, y;
};

// Longitude, latitude (degrees); the first point repeated at the end.
using Ring = std::vector<PointF>;

// Appends every ring of the topology's "land" object (outer rings and holes
// alike); false (with a message on stderr) when the file is no TopoJSON.
bool LoadLandRings(const std::string& path, std::vector<Ring>* rings);

#endif
