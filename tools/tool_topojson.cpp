// tool_topojson.cpp - the land rings of a world-atlas TopoJSON topology.
#include "tool_topojson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>

bool LoadLandRings(const std::string& path, std::vector<Ring>* rings) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    nlohmann::json topology = nlohmann::json::parse(in, nullptr, false);
    if (topology.is_discarded() || !topology.contains("arcs") || !topology.contains("objects")) {
        std::fprintf(stderr, "%s: not a TopoJSON topology\n", path.c_str());
        return false;
    }
    double sx = 1, sy = 1, tx = 0, ty = 0;
    bool quantized = topology.contains("transform");
    if (quantized) {
        sx = topology["transform"]["scale"][0];
        sy = topology["transform"]["scale"][1];
        tx = topology["transform"]["translate"][0];
        ty = topology["transform"]["translate"][1];
    }
    std::vector<std::vector<PointF>> arcs;
    for (const auto& arc : topology["arcs"]) {
        std::vector<PointF> points;
        double x = 0, y = 0;
        for (const auto& position : arc) {
            double px = position[0], py = position[1];
            if (quantized) {
                x += px;
                y += py;
                points.push_back({x * sx + tx, y * sy + ty});
            } else {
                points.push_back({px, py});
            }
        }
        arcs.push_back(points);
    }
    auto addRing = [&](const nlohmann::json& arcIndices) {
        Ring ring;
        for (const auto& value : arcIndices) {
            int index = value;
            std::vector<PointF> arc = arcs.at(size_t(index >= 0 ? index : ~index));
            if (index < 0) std::reverse(arc.begin(), arc.end());
            ring.insert(ring.end(), arc.begin() + (ring.empty() ? 0 : 1), arc.end());
        }
        if (ring.size() >= 2) rings->push_back(ring);
    };
    const auto& land = topology["objects"]["land"];
    std::vector<nlohmann::json> geometries;
    if (land["type"] == "GeometryCollection") {
        for (const auto& g : land["geometries"]) geometries.push_back(g);
    } else {
        geometries.push_back(land);
    }
    for (const auto& g : geometries) {
        if (g["type"] == "Polygon") {
            for (const auto& ring : g["arcs"]) addRing(ring);
        } else if (g["type"] == "MultiPolygon") {
            for (const auto& polygon : g["arcs"])
                for (const auto& ring : polygon) addRing(ring);
        }
    }
    return true;
}

