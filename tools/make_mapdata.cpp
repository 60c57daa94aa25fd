// make_mapdata.cpp - encodes the Natural Earth land outlines (TopoJSON of the
// npm package world-atlas) into the coastline byte code of the resource
// "MapData", type "MAPVECTORS", on the 2048 by 1024 grid.
//
//   make_mapdata SOURCE_DIR OUTPUT [--preview PNG] [--scale 50m|110m] [--tolerance T]
//
// SOURCE_DIR holds land-50m.json and land-110m.json. Without --scale and
// --tolerance the tool takes the finest scale and the smallest tolerance
// whose stream fits the 16-bit length field.
//
// Outline on the grid: X = (longitude + 180) * 2048 / 360 and
// Y = (90 - latitude) * 1024 / 180, held within 0..2047 and 0..1023. The
// data's artificial edges (sides along the 180th meridian, where polygons are
// cut, and sides along the South Pole) are not coastline and are left out;
// rings are split there into open paths. Each path is traced through every
// grid point it passes (the densest outline the grid holds); then the
// cheapest chain of commands is chosen whose segments stay within the
// tolerance of the source outline: double steps (two unit steps in one
// byte), single steps, short steps (-4..+3 in one byte) and relative draws.
// Paths are visited nearest first; a relative move reaches a start within
// -128..+127, an absolute move any other.
//
// The tool decodes its own stream with the saver's decoder
// (mapdata/coastline_stream.cpp), checks that it follows the source outline
// within one grid unit both ways, and prints the stream's figures.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "mapdata/coastline_stream.h"
#include "tool_io.h"
#include "tool_topojson.h"

namespace {

constexpr int GridWidth = 2048;
constexpr int GridHeight = 1024;
constexpr int MaxStreamLength = 65535;
constexpr double MatchLimit = 1.0;  // grid units, both ways

struct PointI {
    int x, y;
};

bool operator==(PointI a, PointI b) { return a.x == b.x && a.y == b.y; }

// ---------------------------------------------------------------------------
// Artificial edges and the paths that remain.

struct EdgeCounts {
    int meridian = 0;  // along or across the 180th meridian
    int pole = 0;      // along the South Pole
};

bool OnAntimeridian(double lon) { return std::fabs(std::fabs(lon) - 180.0) < 1e-6; }

// 0: coastline; 1: a cut along (or a wrap across) the 180th meridian; 2: a
// side along the South Pole.
int EdgeKind(PointF p, PointF q) {
    if (OnAntimeridian(p.x) && OnAntimeridian(q.x)) return 1;
    if (std::fabs(p.x - q.x) > 180.0) return 1;
    if (p.y < -89.9 && q.y < -89.9) return 2;
    return 0;
}

PointF ToGrid(PointF lonLat) {
    double x = (lonLat.x + 180.0) * (GridWidth / 360.0);
    double y = (90.0 - lonLat.y) * (GridHeight / 180.0);
    return {std::clamp(x, 0.0, double(GridWidth - 1)), std::clamp(y, 0.0, double(GridHeight - 1))};
}

struct Path {
    std::vector<PointF> points;  // grid units
    bool closed;                 // last point equals the first
};

void SplitRing(const Ring& ring, std::vector<Path>* paths, EdgeCounts* counts) {
    size_t n = ring.size();
    size_t firstCut = n;
    for (size_t k = 0; k + 1 < n; ++k) {
        int kind = EdgeKind(ring[k], ring[k + 1]);
        if (kind == 1) ++counts->meridian;
        if (kind == 2) ++counts->pole;
        if (kind != 0 && firstCut == n) firstCut = k;
    }
    if (firstCut == n) {
        Path path{{}, true};
        for (PointF p : ring) path.points.push_back(ToGrid(p));
        paths->push_back(path);
        return;
    }
    // Walk the n - 1 sides starting after the first artificial one.
    Path current{{}, false};
    for (size_t s = 1; s < n; ++s) {
        size_t k = (firstCut + s) % (n - 1);
        PointF p = ring[k], q = ring[k + 1];
        if (EdgeKind(p, q) != 0) {
            if (current.points.size() >= 2) paths->push_back(current);
            current.points.clear();
            continue;
        }
        if (current.points.empty()) current.points.push_back(ToGrid(p));
        current.points.push_back(ToGrid(q));
    }
    if (current.points.size() >= 2) paths->push_back(current);
}

// ---------------------------------------------------------------------------
// Tracing a path through the grid points it passes.

struct Item {
    PointF source;  // the point of the source outline this item stands for
    PointI grid;    // the grid point, for candidates
    bool candidate; // a vertex the encoding may use
};

PointI RoundPoint(PointF p) { return {int(std::floor(p.x + 0.5)), int(std::floor(p.y + 0.5))}; }

std::vector<Item> Trace(const std::vector<PointF>& points) {
    std::vector<Item> items;
    auto add = [&](PointF source, PointI grid) {
        bool candidate = true;
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            if (it->candidate) {
                candidate = !(it->grid == grid);
                break;
            }
        }
        items.push_back({source, grid, candidate});
    };
    add(points[0], RoundPoint(points[0]));
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        PointF p = points[k], q = points[k + 1];
        double dx = q.x - p.x, dy = q.y - p.y;
        if (std::fabs(dx) >= std::fabs(dy) && dx != 0) {
            int step = dx > 0 ? 1 : -1;
            int first = dx > 0 ? int(std::floor(p.x)) + 1 : int(std::ceil(p.x)) - 1;
            for (int x = first; dx > 0 ? x < q.x : x > q.x; x += step) {
                double y = p.y + (x - p.x) * dy / dx;
                add({double(x), y}, {x, int(std::floor(y + 0.5))});
            }
        } else if (dy != 0) {
            int step = dy > 0 ? 1 : -1;
            int first = dy > 0 ? int(std::floor(p.y)) + 1 : int(std::ceil(p.y)) - 1;
            for (int y = first; dy > 0 ? y < q.y : y > q.y; y += step) {
                double x = p.x + (y - p.y) * dx / dy;
                add({x, double(y)}, {int(std::floor(x + 0.5)), y});
            }
        }
        add(q, RoundPoint(q));
    }
    return items;
}

int CandidateCount(const std::vector<Item>& items) {
    int n = 0;
    for (const Item& item : items) n += item.candidate;
    return n;
}

// ---------------------------------------------------------------------------
// The byte code.

int DirectionIndex(int dx, int dy) {
    static const int table[3][3] = {{0, 1, 2}, {3, -1, 4}, {5, 6, 7}};  // [dy + 1][dx + 1]
    return table[dy + 1][dx + 1];
}

struct Encoder {
    std::vector<uint8_t> stream;
    PointI pen{-32700, -32700};
    long pendingSingle = -1;  // position of a single step that a next unit step joins

    void Absolute(uint8_t command, PointI p) {
        stream.push_back(command);
        PutBe16(&stream, unsigned(p.x));
        PutBe16(&stream, unsigned(p.y));
        pen = p;
        pendingSingle = -1;
    }
    void Relative(uint8_t command, int dx, int dy) {
        stream.push_back(command);
        stream.push_back(uint8_t(dx + 128));
        stream.push_back(uint8_t(dy + 128));
        pen = {pen.x + dx, pen.y + dy};
        pendingSingle = -1;
    }
    void MoveTo(PointI p) {
        int dx = p.x - pen.x, dy = p.y - pen.y;
        if (dx == 0 && dy == 0) return;
        if (dx >= -128 && dx <= 127 && dy >= -128 && dy <= 127)
            Relative(0xC3, dx, dy);
        else
            Absolute(0xC0, p);
    }
    void DrawTo(PointI p) {
        int dx = p.x - pen.x, dy = p.y - pen.y;
        if (dx == 0 && dy == 0) return;
        if (std::max(std::abs(dx), std::abs(dy)) == 1) {
            int index = DirectionIndex(dx, dy);
            if (pendingSingle >= 0) {
                uint8_t first = uint8_t((stream[size_t(pendingSingle)] >> 3) & 7);
                stream[size_t(pendingSingle)] = uint8_t((first << 3) | index);
                pendingSingle = -1;
            } else {
                pendingSingle = long(stream.size());
                stream.push_back(uint8_t(0x80 | (index << 3)));
            }
            pen = p;
            return;
        }
        if (dx >= -4 && dx <= 3 && dy >= -4 && dy <= 3) {
            stream.push_back(uint8_t(0x40 | ((dx + 4) << 3) | (dy + 4)));
            pen = p;
            pendingSingle = -1;
            return;
        }
        if (dx >= -128 && dx <= 127 && dy >= -128 && dy <= 127)
            Relative(0xC2, dx, dy);
        else
            Absolute(0xC1, p);
    }
};

// Cost of reaching each candidate: bytes first, then more vertices (more
// detail) for the same bytes.
constexpr int64_t ByteCost = int64_t(1) << 24;

int64_t EdgeBytes(int dx, int dy) {
    int reach = std::max(std::abs(dx), std::abs(dy));
    if (dx >= -4 && dx <= 3 && dy >= -4 && dy <= 3) return 1;
    if (reach <= 127 && dx >= -128 && dy >= -128) return 3;
    return 5;
}

double Normalize(double angle) {
    while (angle > M_PI) angle -= 2 * M_PI;
    while (angle <= -M_PI) angle += 2 * M_PI;
    return angle;
}

// The cheapest chain of candidate vertices from the first to the last whose
// segments pass within tolerance of every source point in between.
std::vector<PointI> ChooseVertices(const std::vector<Item>& items, double tolerance) {
    std::vector<int> at;  // item index of each candidate
    for (size_t k = 0; k < items.size(); ++k)
        if (items[k].candidate) at.push_back(int(k));
    int m = int(at.size());
    const int64_t inf = INT64_MAX / 4;
    // State 1: the last command is a single step that a further unit step joins.
    std::vector<int64_t> cost(size_t(2 * m), inf);
    std::vector<int> from(size_t(2 * m), -1);
    cost[0] = 0;
    for (int i = 0; i < m; ++i) {
        if (cost[size_t(2 * i)] >= inf && cost[size_t(2 * i + 1)] >= inf) continue;
        PointI a = items[size_t(at[size_t(i)])].grid;
        bool constrained = false, feasible = true;
        double reference = 0, lo = 0, hi = 0, reachMax = 0;
        for (int j = i + 1; j < m && feasible; ++j) {
            // The source points between candidates j - 1 and j, and candidate
            // j - 1's own, now lie between a and candidate j.
            for (int k = at[size_t(j - 1)] + (j - 1 == i ? 1 : 0); k < at[size_t(j)]; ++k) {
                double vx = items[size_t(k)].source.x - a.x, vy = items[size_t(k)].source.y - a.y;
                double r = std::hypot(vx, vy);
                reachMax = std::max(reachMax, r);
                if (r <= tolerance) continue;
                double centre = std::atan2(vy, vx), half = std::asin(tolerance / r);
                if (!constrained) {
                    constrained = true;
                    reference = centre;
                    lo = -half;
                    hi = half;
                } else {
                    double rel = Normalize(centre - reference);
                    lo = std::max(lo, rel - half);
                    hi = std::min(hi, rel + half);
                }
                if (lo > hi) feasible = false;
            }
            // Consecutive candidates are always joined; a longer chord only
            // while every point between lies within the tolerance.
            if (!feasible && j > i + 1) break;
            PointI b = items[size_t(at[size_t(j)])].grid;
            int dx = b.x - a.x, dy = b.y - a.y;
            int reach = std::max(std::abs(dx), std::abs(dy));
            if (j > i + 1 && reach > 140) break;
            bool ok;
            if (j == i + 1) {
                ok = true;
            } else if (dx == 0 && dy == 0) {
                ok = !constrained;
            } else {
                double length = std::hypot(dx, dy);
                double rel = constrained ? Normalize(std::atan2(dy, dx) - reference) : 0;
                ok = (!constrained || (rel >= lo && rel <= hi)) && reachMax <= length + tolerance;
                if (j > i + 1 && EdgeBytes(dx, dy) > 3) ok = false;
            }
            if (!ok) continue;
            for (int state = 0; state < 2; ++state) {
                int64_t c = cost[size_t(2 * i + state)];
                if (c >= inf) continue;
                int next;
                if (dx == 0 && dy == 0) {
                    next = state;
                } else if (reach == 1) {
                    c += (state ? 0 : ByteCost) - 1;
                    next = 1 - state;
                } else {
                    c += EdgeBytes(dx, dy) * ByteCost - 1;
                    next = 0;
                }
                size_t to = size_t(2 * j + next);
                if (c < cost[to]) {
                    cost[to] = c;
                    from[to] = 2 * i + state;
                }
            }
        }
    }
    int node = cost[size_t(2 * (m - 1))] <= cost[size_t(2 * (m - 1) + 1)] ? 2 * (m - 1)
                                                                          : 2 * (m - 1) + 1;
    std::vector<PointI> chain;
    while (node >= 0) {
        chain.push_back(items[size_t(at[size_t(node / 2)])].grid);
        node = from[size_t(node)];
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// ---------------------------------------------------------------------------
// Visiting order: nearest start first.

int MoveCost(PointI pen, PointI p) {
    int dx = p.x - pen.x, dy = p.y - pen.y;
    if (dx == 0 && dy == 0) return 0;
    return (dx >= -128 && dx <= 127 && dy >= -128 && dy <= 127) ? 3 : 5;
}

PointI EndOf(const Path& path) { return RoundPoint(path.points.back()); }

// Orders and orients the paths: each next one is the cheapest to move to from
// the end of the last (then the nearest); a closed path may start at any of
// its vertices, an open one at either end.
std::vector<Path> OrderPaths(std::vector<Path> paths) {
    std::vector<Path> ordered;
    std::vector<bool> used(paths.size(), false);
    size_t first = 0;
    for (size_t k = 1; k < paths.size(); ++k)
        if (paths[k].points.size() > paths[first].points.size()) first = k;
    PointI pen{-32700, -32700};
    for (size_t count = 0; count < paths.size(); ++count) {
        size_t best = first;
        size_t bestStart = 0;
        bool bestReverse = false;
        int64_t bestScore = INT64_MAX;
        if (count > 0) {
            for (size_t k = 0; k < paths.size(); ++k) {
                if (used[k]) continue;
                const Path& path = paths[k];
                auto consider = [&](size_t start, bool reverse, PointI p) {
                    int64_t dx = p.x - pen.x, dy = p.y - pen.y;
                    int64_t score = int64_t(MoveCost(pen, p)) * 100000000 + dx * dx + dy * dy;
                    if (score < bestScore) {
                        bestScore = score;
                        best = k;
                        bestStart = start;
                        bestReverse = reverse;
                    }
                };
                if (path.closed) {
                    for (size_t v = 0; v + 1 < path.points.size(); ++v)
                        consider(v, false, RoundPoint(path.points[v]));
                } else {
                    consider(0, false, RoundPoint(path.points.front()));
                    consider(0, true, RoundPoint(path.points.back()));
                }
            }
        }
        Path path = paths[best];
        used[best] = true;
        if (bestReverse) std::reverse(path.points.begin(), path.points.end());
        if (path.closed && bestStart > 0) {
            std::vector<PointF> rotated(path.points.begin() + long(bestStart), path.points.end() - 1);
            rotated.insert(rotated.end(), path.points.begin(), path.points.begin() + long(bestStart) + 1);
            path.points = rotated;
        }
        pen = EndOf(path);
        ordered.push_back(path);
    }
    return ordered;
}

std::vector<uint8_t> Encode(const std::vector<Path>& paths, double tolerance) {
    Encoder encoder;
    for (const Path& path : paths) {
        std::vector<PointI> chain = ChooseVertices(Trace(path.points), tolerance);
        encoder.MoveTo(chain[0]);
        for (size_t k = 1; k < chain.size(); ++k) encoder.DrawTo(chain[k]);
    }
    std::vector<uint8_t> resource;
    PutBe16(&resource, unsigned(encoder.stream.size()));
    resource.insert(resource.end(), encoder.stream.begin(), encoder.stream.end());
    return resource;
}

// ---------------------------------------------------------------------------
// Decoding, with the saver's own decoder, to check the stream.

struct Segment {
    int x0, y0, x1, y1;
};

std::vector<Segment>* DecodedSegments = nullptr;  // where CollectSegment puts them

void CollectSegment(int x0, int y0, int x1, int y1) { DecodedSegments->push_back({x0, y0, x1, y1}); }

// The segments and command counts of the whole resource at width by height.
// False unless the length field covers exactly the bytes after it and every
// command decodes.
bool Decode(const std::vector<uint8_t>& resource, int width, int height,
            std::vector<Segment>* segments, VectorCommandCounts* counts) {
    if (resource.size() < 2) return false;
    const size_t length = size_t(resource[0]) << 8 | resource[1];
    if (2 + length != resource.size()) return false;
    DecodedSegments = segments;
    const size_t decoded =
        DecodeVectorStream(resource.data(), resource.size(), width, height, CollectSegment, counts);
    DecodedSegments = nullptr;
    return decoded == resource.size();
}

// Segments in a bucket grid, for nearest-distance queries.
struct SegmentIndex {
    static constexpr int Cell = 8;
    std::vector<std::pair<PointF, PointF>> segments;
    std::unordered_map<int64_t, std::vector<int>> cells;

    static int64_t Key(int cx, int cy) { return int64_t(cx) * 1000003 + cy; }
    void Add(PointF a, PointF b) {
        int index = int(segments.size());
        segments.push_back({a, b});
        int x0 = int(std::floor(std::min(a.x, b.x) / Cell)), x1 = int(std::floor(std::max(a.x, b.x) / Cell));
        int y0 = int(std::floor(std::min(a.y, b.y) / Cell)), y1 = int(std::floor(std::max(a.y, b.y) / Cell));
        for (int cx = x0; cx <= x1; ++cx)
            for (int cy = y0; cy <= y1; ++cy) cells[Key(cx, cy)].push_back(index);
    }
    static double Distance(PointF p, PointF a, PointF b) {
        double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
        return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
    }
    // The distance to the nearest segment; Cell when none lies that close.
    double Nearest(PointF p) const {
        double best = Cell;
        int cx = int(std::floor(p.x / Cell)), cy = int(std::floor(p.y / Cell));
        for (int ox = -1; ox <= 1; ++ox)
            for (int oy = -1; oy <= 1; ++oy) {
                auto it = cells.find(Key(cx + ox, cy + oy));
                if (it == cells.end()) continue;
                for (int s : it->second)
                    best = std::min(best, Distance(p, segments[size_t(s)].first, segments[size_t(s)].second));
            }
        return best;
    }
};

// The largest distance from a point of any segment of from to the nearest
// segment of to, sampled every quarter unit.
double LargestDeviation(const SegmentIndex& from, const SegmentIndex& to) {
    double worst = 0;
    for (const auto& [a, b] : from.segments) {
        int samples = 1 + int(std::ceil(std::hypot(b.x - a.x, b.y - a.y) * 4));
        for (int s = 0; s <= samples; ++s) {
            double t = double(s) / samples;
            worst = std::max(worst, to.Nearest({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}));
        }
    }
    return worst;
}

void DrawLine(std::vector<uint8_t>* rgb, int width, int height, Segment s) {
    int dx = std::abs(s.x1 - s.x0), dy = -std::abs(s.y1 - s.y0);
    int sx = s.x0 < s.x1 ? 1 : -1, sy = s.y0 < s.y1 ? 1 : -1, err = dx + dy;
    int x = s.x0, y = s.y0;
    for (;;) {
        if (x >= 0 && y >= 0 && x < width && y < height) {
            uint8_t* p = &(*rgb)[size_t(3 * (y * width + x))];
            p[0] = 255;
            p[1] = 255;
            p[2] = 0;
        }
        if (x == s.x1 && y == s.y1) break;
        int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x += sx; }
        if (e2 <= dx) { err += dx; y += sy; }
    }
}

void PrintExtent(const std::vector<Segment>& segments, int width, int height) {
    int minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    for (const Segment& s : segments) {
        minX = std::min({minX, s.x0, s.x1});
        maxX = std::max({maxX, s.x0, s.x1});
        minY = std::min({minY, s.y0, s.y1});
        maxY = std::max({maxY, s.y0, s.y1});
    }
    std::printf("extent at %dx%d: x %d to %d, y %d to %d\n", width, height, minX, maxX, minY, maxY);
}

void PrintFirstSegments(const std::vector<Segment>& segments, int width, int height) {
    std::printf("first segments at %dx%d:", width, height);
    for (size_t k = 0; k < 6 && k < segments.size(); ++k)
        std::printf(" (%d, %d)-(%d, %d)", segments[k].x0, segments[k].y0, segments[k].x1, segments[k].y1);
    std::printf("\n");
}

struct Prepared {
    std::vector<Path> paths;  // ordered, artificial edges removed, tiny islands left out
    int rings = 0;
    int dropped = 0;
    EdgeCounts edges;
};

bool Prepare(const std::string& file, Prepared* out) {
    std::vector<Ring> rings;
    if (!LoadLandRings(file, &rings)) return false;
    out->rings = int(rings.size());
    std::vector<Path> paths;
    for (const Ring& ring : rings) SplitRing(ring, &paths, &out->edges);
    std::vector<Path> kept;
    for (const Path& path : paths) {
        if (CandidateCount(Trace(path.points)) >= 2)
            kept.push_back(path);
        else
            ++out->dropped;
    }
    out->paths = OrderPaths(kept);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: make_mapdata SOURCE_DIR OUTPUT [--preview PNG] [--scale 50m|110m] "
                     "[--tolerance T]\n");
        return 2;
    }
    std::string sourceDir = argv[1], output = argv[2], preview, onlyScale;
    double onlyTolerance = -1;
    for (int k = 3; k < argc; ++k) {
        std::string arg = argv[k];
        if (arg == "--preview" && k + 1 < argc) {
            preview = argv[++k];
        } else if (arg == "--scale" && k + 1 < argc) {
            onlyScale = argv[++k];
        } else if (arg == "--tolerance" && k + 1 < argc) {
            onlyTolerance = std::atof(argv[++k]);
        } else {
            std::fprintf(stderr, "make_mapdata: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }

    // Finest scale first, then the smallest tolerance that fits.
    std::vector<std::string> scales = {"50m", "110m"};
    std::vector<double> tolerances = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
    if (!onlyScale.empty()) scales = {onlyScale};
    if (onlyTolerance >= 0) tolerances = {onlyTolerance};

    Prepared prepared;
    std::vector<uint8_t> resource;
    std::string scale;
    double tolerance = 0;
    for (const std::string& s : scales) {
        prepared = Prepared{};
        if (!Prepare(sourceDir + "/land-" + s + ".json", &prepared)) return 1;
        for (double t : tolerances) {
            std::vector<uint8_t> candidate = Encode(prepared.paths, t);
            std::fprintf(stderr, "land-%s.json, tolerance %.2f: %zu bytes\n", s.c_str(), t,
                         candidate.size() - 2);
            if (candidate.size() - 2 <= MaxStreamLength) {
                resource = candidate;
                scale = s;
                tolerance = t;
                break;
            }
        }
        if (!resource.empty()) break;
    }
    if (resource.empty()) {
        std::fprintf(stderr, "make_mapdata: no scale and tolerance fits %d bytes\n", MaxStreamLength);
        return 1;
    }

    // Decode our own stream and compare it with the source outline.
    std::vector<Segment> grid, small;
    VectorCommandCounts counts, smallCounts;
    if (!Decode(resource, GridWidth, GridHeight, &grid, &counts) ||
        !Decode(resource, 512, 256, &small, &smallCounts)) {
        std::fprintf(stderr, "make_mapdata: the stream does not decode\n");
        return 1;
    }
    SegmentIndex decoded, source;
    for (const Segment& s : grid) decoded.Add({double(s.x0), double(s.y0)}, {double(s.x1), double(s.y1)});
    for (const Path& path : prepared.paths)
        for (size_t k = 0; k + 1 < path.points.size(); ++k) source.Add(path.points[k], path.points[k + 1]);
    double sourceToDecoded = LargestDeviation(source, decoded);
    double decodedToSource = LargestDeviation(decoded, source);

    std::printf("MapData (type MAPVECTORS): coastline byte code on the 2048 by 1024 grid\n");
    std::printf("source: Natural Earth land, world-atlas 2.0.2 land-%s.json\n", scale.c_str());
    std::printf("tolerance of the chosen segments: %.2f grid units\n", tolerance);
    std::printf("rings %d; artificial sides left out: %d along the 180th meridian, %d along the "
                "South Pole; paths %zu; islands within one grid point left out: %d\n",
                prepared.rings, prepared.edges.meridian, prepared.edges.pole, prepared.paths.size(),
                prepared.dropped);
    std::printf("length field L = %zu; resource bytes %zu\n", resource.size() - 2, resource.size());
    std::printf("segments: %zu (the same at 512x256: %zu)\n", grid.size(), small.size());
    std::printf("commands: %ld absolute moves, %ld relative moves, %ld relative draws, %ld absolute "
                "draws, %ld single steps, %ld short steps, %ld double steps, %ld empty\n",
                counts.absoluteMoves, counts.relativeMoves, counts.relativeDraws, counts.absoluteDraws,
                counts.singleSteps, counts.shortSteps, counts.doubleSteps, counts.empty);
    PrintExtent(grid, GridWidth, GridHeight);
    PrintExtent(small, 512, 256);
    std::printf("first bytes:");
    for (size_t k = 0; k < 12 && k < resource.size(); ++k) std::printf(" %02X", resource[k]);
    std::printf("\n");
    PrintFirstSegments(grid, GridWidth, GridHeight);
    PrintFirstSegments(small, 512, 256);
    std::printf("largest distance, source outline to decoded segments: %.3f grid units\n", sourceToDecoded);
    std::printf("largest distance, decoded segments to source outline: %.3f grid units\n", decodedToSource);

    bool matches = sourceToDecoded <= MatchLimit && decodedToSource <= MatchLimit;
    if (!matches) {
        std::fprintf(stderr, "make_mapdata: the decoded stream strays more than %.1f grid unit from "
                             "the source\n", MatchLimit);
        return 1;
    }
    if (!preview.empty()) {
        std::vector<uint8_t> rgb(size_t(3 * GridWidth * GridHeight), 0);
        for (size_t k = 0; k < rgb.size(); k += 3) rgb[k + 2] = 128;
        for (const Segment& s : grid) DrawLine(&rgb, GridWidth, GridHeight, s);
        if (!WritePng(preview, GridWidth, GridHeight, rgb, false)) return 1;
    }
    return WriteWholeFile(output, resource) ? 0 : 1;
}
