// targets.cpp - what a wallpaper update draws for the monitors: a picture
// per monitor, one picture spanned over them with each monitor's whole map at
// its place and size, one map over them all, or the largest monitor's; and
// the fit of a map that no fit was asked for.
#include "wallpaper/wallpaper.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace wallpaper {

namespace {

// The bounding box of the monitors in the desktop's layout units and the
// largest scale among them: a picture of the box times that scale shows each
// monitor at its own pixels or more.
void Bounds(const std::vector<Monitor>& monitors, double* left, double* top, double* right, double* bottom,
            double* scale) {
    *left = *top = 1e18;
    *right = *bottom = -1e18;
    *scale = 1;
    for (const Monitor& m : monitors) {
        const double s = m.scale > 0 ? m.scale : 1;
        *left = std::min(*left, double(m.x));
        *top = std::min(*top, double(m.y));
        *right = std::max(*right, m.x + m.width / s);
        *bottom = std::max(*bottom, m.y + m.height / s);
        *scale = std::max(*scale, s);
    }
}

// One picture over all the monitors: the box at the largest scale.
Target DesktopTarget(const std::vector<Monitor>& monitors, bool mapPerMonitor) {
    Target target;
    target.name = "desktop";
    target.monitors = monitors;
    double left, top, right, bottom, scale;
    Bounds(monitors, &left, &top, &right, &bottom, &scale);
    target.width = std::max(1, int(std::lround((right - left) * scale)));
    target.height = std::max(1, int(std::lround((bottom - top) * scale)));
    if (!mapPerMonitor) {
        target.maps.push_back({0, 0, target.width, target.height});
        return target;
    }
    for (const Monitor& m : monitors) {
        const double s = m.scale > 0 ? m.scale : 1;
        plat::Rect map;
        map.left = int(std::lround((m.x - left) * scale));
        map.top = int(std::lround((m.y - top) * scale));
        map.right = int(std::lround((m.x - left + m.width / s) * scale));
        map.bottom = int(std::lround((m.y - top + m.height / s) * scale));
        map.right = std::min(std::max(map.right, map.left + 1), target.width);
        map.bottom = std::min(std::max(map.bottom, map.top + 1), target.height);
        if (map.left < map.right && map.top < map.bottom) target.maps.push_back(map);
    }
    return target;
}

}  // namespace

// FitForShape - the fit of a map no fit was asked for.
//
// Given:
//    width, height  the map's pixels, 1 or more each
//
// Returned (function value):
//                   MapFit::Stretch when width / height lies within 12.5% of
//                   2 (from 1.75 to 2.25: a 16:9 monitor, 1.78, is 11% off
//                   and barely shows it), else MapFit::Contain: a map of 2:1
//                   with black bars, the whole world kept (a 1280x1024
//                   monitor, 1.25, would squash it by a third)
//
// Notes:
//    1. The test is 4 |width - 2 height| <= height in whole numbers, so the
//       edges are exact.
MapFit FitForShape(int width, int height) {
    const int64_t off = std::llabs(int64_t(width) - 2 * int64_t(height));
    return 4 * off <= int64_t(height) ? MapFit::Stretch : MapFit::Contain;
}

// FilePart - a monitor's name as part of a file's name.
//
// Returned (function value):
//    the name's letters, digits, '-' and '_', anything else as '_', at most
//    64 characters; "monitor" for an empty name
std::string FilePart(const std::string& name) {
    std::string part;
    for (char c : name) {
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        part += plain ? c : '_';
    }
    return part.empty() ? "monitor" : part.substr(0, 64);
}

namespace {

// A 32-bit FNV-1a hash of a name, as eight hexadecimal digits.
std::string NameHash(const std::string& name) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    static const char digits[] = "0123456789abcdef";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, hash >>= 4) text[size_t(i)] = digits[hash & 15];
    return text;
}

// The file part of monitor i, distinct from every other monitor's: where
// two names give the same part ("A.B" and "A_B"), a name that FilePart had
// to change takes its hash after it; monitors that still share one (the
// same name twice) are numbered in their order.
std::string DistinctPart(const std::vector<Monitor>& monitors, size_t i) {
    auto part = [&](size_t k) {
        const std::string plain = FilePart(monitors[k].name);
        bool clash = false;
        for (size_t j = 0; j < monitors.size() && !clash; ++j) {
            clash = j != k && FilePart(monitors[j].name) == plain;
        }
        return clash && plain != monitors[k].name ? plain + "-" + NameHash(monitors[k].name) : plain;
    };
    const std::string mine = part(i);
    int before = 0;
    for (size_t k = 0; k < i; ++k) before += part(k) == mine ? 1 : 0;
    return before == 0 ? mine : mine + "-" + std::to_string(before + 1);
}

}  // namespace

// Targets - the pictures of an update.
//
// Given:
//    monitors  the desktop's monitors (those without pixels are left out)
//    layout    how the desktop takes its pictures
//
// Returned (function value):
//    PerMonitor: one picture per monitor, named after it (FilePart; distinct
//    for distinct monitors, see DistinctPart), of its size, one map filling it. Spanned: one picture "desktop" of the
//    monitors' bounding box (layout units times the largest scale), each
//    monitor's map at its place and size there, black between them.
//    OneMap: that picture with one map over all of it. Largest: one picture
//    "desktop" of the largest monitor's size (by its pixels), one map.
//    None for no monitors.
std::vector<Target> Targets(const std::vector<Monitor>& monitors, Layout layout) {
    std::vector<Monitor> shown;
    for (const Monitor& m : monitors) {
        if (m.width > 0 && m.height > 0) shown.push_back(m);
    }
    std::vector<Target> targets;
    if (shown.empty()) return targets;
    switch (layout) {
    case Layout::PerMonitor:
        for (size_t i = 0; i < shown.size(); ++i) {
            const Monitor& m = shown[i];
            Target target;
            target.name = DistinctPart(shown, i);
            target.width = m.width;
            target.height = m.height;
            target.maps.push_back({0, 0, m.width, m.height});
            target.monitors.push_back(m);
            targets.push_back(target);
        }
        break;
    case Layout::Spanned:
    case Layout::OneMap:
        targets.push_back(DesktopTarget(shown, layout == Layout::Spanned));
        break;
    case Layout::Largest: {
        const Monitor* largest = &shown[0];
        for (const Monitor& m : shown) {
            if (int64_t(m.width) * m.height > int64_t(largest->width) * largest->height) largest = &m;
        }
        Target target;
        target.name = "desktop";
        target.width = largest->width;
        target.height = largest->height;
        target.maps.push_back({0, 0, target.width, target.height});
        target.monitors = shown;
        targets.push_back(target);
        break;
    }
    }
    return targets;
}

}  // namespace wallpaper
