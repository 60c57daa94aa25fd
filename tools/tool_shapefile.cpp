// tool_shapefile.cpp - ESRI shapefile points and polygons and dBase columns.
//
// A .shp file is a 100-byte header and then records, each an 8-byte
// big-endian header (number, length in 16-bit words) and a little-endian
// body that starts with the shape type. A .dbf file is a header with the
// record count, header and record sizes, 32-byte column descriptors up to
// a 0x0D byte, and then fixed-size records, each a deletion flag and the
// columns' text side by side.
#include "tools/tool_shapefile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tools/tool_io.h"

namespace {

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
unsigned Le16(const uint8_t* p) { return unsigned(p[1]) << 8 | p[0]; }
double LeDouble(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; i--) bits = bits << 8 | p[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

constexpr uint32_t NullShape = 0, PointShape = 1, PolygonShape = 5;

}  // namespace

bool ReadShapes(const std::string& path, std::vector<Shape>* shapes) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes) || bytes.size() < 100 || Be32(bytes.data()) != 9994) {
        std::fprintf(stderr, "%s: not a shapefile\n", path.c_str());
        return false;
    }
    shapes->clear();
    size_t at = 100;
    while (at + 8 <= bytes.size()) {
        const size_t length = size_t(Be32(&bytes[at + 4])) * 2;
        const uint8_t* body = &bytes[at + 8];
        if (length < 4 || at + 8 + length > bytes.size()) {
            std::fprintf(stderr, "%s: record at byte %zu runs past the end\n", path.c_str(), at);
            return false;
        }
        Shape shape;
        const uint32_t type = Le32(body);
        if (type == PointShape && length >= 20) {
            shape.rings.push_back({{LeDouble(body + 4), LeDouble(body + 12)}});
        } else if (type == PolygonShape && length >= 44) {
            const size_t parts = Le32(body + 36), points = Le32(body + 40);
            if (44 + parts * 4 + points * 16 > length) {
                std::fprintf(stderr, "%s: polygon at byte %zu runs past its record\n", path.c_str(), at);
                return false;
            }
            const uint8_t* xy = body + 44 + parts * 4;
            for (size_t i = 0; i < parts; i++) {
                const size_t from = Le32(body + 44 + i * 4);
                const size_t to = i + 1 < parts ? Le32(body + 48 + i * 4) : points;
                if (from >= to || to > points) {
                    std::fprintf(stderr, "%s: bad ring in the polygon at byte %zu\n", path.c_str(), at);
                    return false;
                }
                std::vector<ShapePoint> ring;
                for (size_t k = from; k < to; k++) ring.push_back({LeDouble(xy + k * 16), LeDouble(xy + k * 16 + 8)});
                shape.rings.push_back(ring);
            }
        } else if (type != NullShape) {
            std::fprintf(stderr, "%s: shape type %u is not read here\n", path.c_str(), unsigned(type));
            return false;
        }
        shapes->push_back(shape);
        at += 8 + length;
    }
    return true;
}

bool ReadDbfColumn(const std::string& path, const std::string& column, std::vector<std::string>* values) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes) || bytes.size() < 33) return false;
    const size_t records = Le32(&bytes[4]), headerSize = Le16(&bytes[8]), recordSize = Le16(&bytes[10]);
    if (headerSize > bytes.size() || headerSize + records * recordSize > bytes.size()) return false;
    size_t offset = 1, width = 0;  // past the deletion flag
    bool found = false;
    for (size_t d = 32; d + 32 <= headerSize && bytes[d] != 0x0D; d += 32) {
        char name[12] = {};
        std::memcpy(name, &bytes[d], 11);
        if (column == name) {
            width = bytes[d + 16];
            found = true;
            break;
        }
        offset += bytes[d + 16];
    }
    if (!found || offset + width > recordSize) return false;
    values->clear();
    for (size_t r = 0; r < records; r++) {
        const char* text = reinterpret_cast<const char*>(&bytes[headerSize + r * recordSize + offset]);
        std::string value(text, width);
        const size_t first = value.find_first_not_of(' ');
        const size_t last = value.find_last_not_of(" \0", std::string::npos, 2);
        values->push_back(first == std::string::npos ? "" : value.substr(first, last - first + 1));
    }
    return true;
}

bool ShapeContains(const Shape& shape, ShapePoint p) {
    bool inside = false;
    for (const std::vector<ShapePoint>& ring : shape.rings) {
        for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
            const ShapePoint& a = ring[i];
            const ShapePoint& b = ring[j];
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
        }
    }
    return inside;
}
