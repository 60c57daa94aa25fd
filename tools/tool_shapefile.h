// tool_shapefile.h - the parts of ESRI shapefiles the generators read: point
// and polygon shapes (.shp) and their attribute table (.dbf).
#ifndef TERRALUME_TOOLS_TOOL_SHAPEFILE_H
#define TERRALUME_TOOLS_TOOL_SHAPEFILE_H

#include <string>
#include <vector>

// A point in degrees, east and north positive.
struct ShapePoint {
    double x, y;
};

// One shape of a .shp file: a point is one ring of one point; a polygon is
// its rings, outer and holes alike, each closed (last point = first).
struct Shape {
    std::vector<std::vector<ShapePoint>> rings;
};

// The shapes of a .shp file, in record order; false (with a message on
// stderr) when the file cannot be read or holds a shape other than points
// and polygons.
bool ReadShapes(const std::string& path, std::vector<Shape>* shapes);

// The text of one column of a .dbf table for each record, in record order,
// trimmed of the padding at its ends; the bytes as stored (the table's
// code page is the caller's to know). False when the file or the column
// is missing.
bool ReadDbfColumn(const std::string& path, const std::string& column, std::vector<std::string>* values);

// Whether p lies inside a polygon shape (even-odd over all its rings).
bool ShapeContains(const Shape& shape, ShapePoint p);

#endif
