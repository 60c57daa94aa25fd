// city_labels.cpp - the chosen cities' dots and labels over the map.
//
// The labels are drawn after the frame, the same way over the classic
// picture and the coastline map; only the colours differ. Each label is its
// text drawn eight times one pixel around in the outline colour, then once
// in its own, so it reads over day, night and twilight alike. Over the
// realistic picture the same outlined text is mixed with the map's own
// pixels in linear light (label_light.cpp). The font is the surface's face
// at a height that grows with the map; it is made once for each height and
// kept, with the widths the layout needs (the widest time, a space, each
// name) measured once for it, so that a new minute lays out without
// measuring again.
#include "display/city_labels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "display/label_light.h"
#include "display/status_line.h"
#include "ephemeris/angles.h"

namespace {

plat::Font LabelFont = nullptr;
int LabelFontHeight = 0;
char LabelFontFace[plat::LF_FACESIZE] = "";

// Widths in the label font, pixels: the widest time and a space, taken for
// the clock format of MeasuredClock (its sample times); each name's as it is
// first laid out. Forgotten when the font is made again.
bool TimesMeasured = false;
std::string MeasuredClock;
int TimeWidth = 0, SpaceWidth = 0;
std::unordered_map<std::string, int> NameWidths;

// The list last read and its cities.
bool ListRead = false;
std::string ReadList;
std::vector<ChosenCity> ReadCities;

// The labels last laid out, kept for the next minute.
std::vector<CityLabel> Labels;

int TextWidth(plat::Surface surface, const char* text) {
    plat::Rect extent = {0, 0, 0, 0};
    plat::DrawTextA(surface, text, -1, &extent, plat::DT_CALCRECT | plat::DT_SINGLELINE);
    return extent.right - extent.left;
}

// The labels' font for a map height selected into the surface; the one
// selected before is returned. None selected when no font can be made.
plat::Font SelectLabelFont(plat::Surface surface, int mapHeight) {
    char face[plat::LF_FACESIZE] = "";
    plat::GetTextFaceA(surface, sizeof face, face);
    const int height = CityLabelHeight(mapHeight);
    if (LabelFont == nullptr || LabelFontHeight != height || std::strcmp(LabelFontFace, face) != 0) {
        if (LabelFont) plat::DeleteObject(LabelFont);
        LabelFont = plat::CreateFontA(height, 0, 0, 0, plat::FW_NORMAL, 0, 0, 0, plat::DEFAULT_CHARSET,
                                      plat::OUT_TT_PRECIS, plat::CLIP_DEFAULT_PRECIS, plat::ANTIALIASED_QUALITY,
                                      plat::VARIABLE_PITCH | plat::FF_SWISS, face);
        LabelFontHeight = height;
        std::snprintf(LabelFontFace, sizeof LabelFontFace, "%s", face);
        TimesMeasured = false;
        NameWidths.clear();
    }
    return LabelFont ? plat::SelectObject(surface, LabelFont) : nullptr;
}

// The hours tried for the widest time: two-digit hours of either half of
// the day, on either clock.
constexpr int SampleHours[] = {10, 22, 0, 12};

// The clock format as the sample hours show it, one text after another.
std::string ClockSamples() {
    std::string samples;
    for (int hour : SampleHours) {
        char text[48];
        FormatClockMinutes(hour, 0, text, sizeof text);
        samples += text;
        samples += '\n';
    }
    return samples;
}

// The widest the time of a label can be in the current font: its hours and
// minutes in the widest digit, both suffixes tried.
int WidestTimeWidth(plat::Surface surface) {
    char digit = '0';
    int digitWidth = 0;
    for (char d = '0'; d <= '9'; d++) {
        const char one[2] = {d, '\0'};
        const int w = TextWidth(surface, one);
        if (w > digitWidth) digitWidth = w, digit = d;
    }
    int widest = 0;
    for (int hour : SampleHours) {
        char text[48];
        FormatClockMinutes(hour, 0, text, sizeof text);
        // Every digit of the text made the widest digit.
        for (char* p = text; *p; p++) {
            if (*p >= '0' && *p <= '9') *p = digit;
        }
        widest = std::max(widest, TextWidth(surface, text));
    }
    return widest;
}

// A name's width in the label font, measured once.
int NameWidth(plat::Surface surface, const std::string& name) {
    const auto known = NameWidths.find(name);
    if (known != NameWidths.end()) return known->second;
    const int width = TextWidth(surface, name.c_str());
    NameWidths.emplace(name, width);
    return width;
}

bool Meets(const plat::Rect& a, const plat::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const plat::Rect& box, const plat::Rect& map) {
    return box.left >= map.left && box.top >= map.top && box.right <= map.right && box.bottom <= map.bottom;
}

// x mod 360 in 0..360.
double Wrap360(double x) { return x - 360.0 * std::floor(x / 360.0); }

// The label text of a city at an instant: "Name 14:05"; "Name" alone when
// its zone is unknown here.
std::string LabelText(const ChosenCity& city, int64_t unixSeconds) {
    plat::ZoneTimeInfo zone;
    if (!plat::GetZoneTimeInformation(city.zone.c_str(), unixSeconds, &zone)) return city.name;
    const int64_t local = unixSeconds + zone.offsetSeconds;
    const int64_t ofDay = ((local % 86400) + 86400) % 86400;
    char time[48];
    FormatClockMinutes(int(ofDay / 3600), int(ofDay / 60 % 60), time, sizeof time);
    return city.name + " " + time;
}

// The dot's half size in pixels for a label height.
int DotRadius(int labelHeight) { return std::max(1, labelHeight / 6); }

}  // namespace

int CityLabelHeight(int mapHeight) { return std::clamp(mapHeight / 38, 10, 40); }

int64_t UnixSecondsOfJulianDate(double julianDate) {
    return int64_t(std::llround((julianDate - 2440587.5) * 86400.0));
}

const std::vector<ChosenCity>& ChosenCitiesOf(const std::string& list) {
    if (!ListRead || list != ReadList) {
        char home[80] = "";
        plat::GetLocalZoneName(home, sizeof home);
        ParseCityList(list, home, &ReadCities, nullptr);
        // The home city first: it is placed before the others.
        std::stable_partition(ReadCities.begin(), ReadCities.end(), [](const ChosenCity& c) { return c.home; });
        ReadList = list;
        ListRead = true;
    }
    return ReadCities;
}

void LayoutCityLabels(plat::Surface surface, const plat::Rect& map, const plat::Rect& room, double centre,
                      int64_t unixSeconds,
                      const std::vector<ChosenCity>& cities, const plat::Rect* avoid, int avoidCount,
                      std::vector<CityLabel>* labels) {
    labels->clear();
    const int width = map.right - map.left, height = map.bottom - map.top;
    if (width < 1 || height < 1) return;
    plat::Font previous = SelectLabelFont(surface, height);
    plat::TextMetric metric = {0, 0};
    plat::GetTextMetricsA(surface, &metric);
    const int textHeight = std::max(1, int(metric.tmHeight));
    const int radius = DotRadius(CityLabelHeight(height));
    const std::string clock = ClockSamples();
    if (!TimesMeasured || clock != MeasuredClock) {
        TimeWidth = WidestTimeWidth(surface);
        SpaceWidth = TextWidth(surface, "  ") - TextWidth(surface, " ");
        MeasuredClock = clock;
        TimesMeasured = true;
    }

    std::vector<plat::Rect> dots;
    for (const ChosenCity& city : cities) {
        CityLabel label;
        const double fromLeft = Wrap360(city.longitude + 180.0 - centre);
        label.dot.x = map.left + std::min(width - 1, int(fromLeft * 0.002777777777777778 * width));
        label.dot.y = map.top + std::clamp(int((90.0 - city.latitude) * 0.005555555555555556 * height), 0, height - 1);
        label.home = city.home;
        label.text = LabelText(city, unixSeconds);
        labels->push_back(label);
        // Outline included; the home city's dot is a pixel larger.
        const int r = city.home ? radius + 1 : radius;
        dots.push_back({label.dot.x - r - 1, label.dot.y - r - 1, label.dot.x + r + 2, label.dot.y + r + 2});
    }
    std::vector<plat::Rect> placed;
    for (size_t i = 0; i < labels->size(); i++) {
        CityLabel& label = (*labels)[i];
        // Sized for the widest time, the outline's pixel either side in.
        const int w = NameWidth(surface, cities[i].name) + SpaceWidth + TimeWidth + 2;
        const int h = textHeight + 2;
        const int x = label.dot.x, y = label.dot.y, gap = (label.home ? radius + 1 : radius) + 2;
        const plat::Rect candidates[] = {
            {x + gap, y - h / 2, x + gap + w, y - h / 2 + h},          // right
            {x - gap - w, y - h / 2, x - gap, y - h / 2 + h},          // left
            {x - radius, y - gap - h, x - radius + w, y - gap},        // above, rightwards
            {x - radius, y + gap, x - radius + w, y + gap + h},        // below, rightwards
            {x + radius + 1 - w, y - gap - h, x + radius + 1, y - gap},  // above, leftwards
            {x + radius + 1 - w, y + gap, x + radius + 1, y + gap + h},  // below, leftwards
        };
        for (const plat::Rect& box : candidates) {
            if (!Inside(box, room)) continue;
            bool free = true;
            for (const plat::Rect& other : placed) free = free && !Meets(box, other);
            for (size_t d = 0; d < dots.size() && free; d++) free = d == i || !Meets(box, dots[d]);
            for (int a = 0; a < avoidCount && free; a++) free = !Meets(box, avoid[a]);
            if (!free) continue;
            label.box = box;
            label.placed = true;
            placed.push_back(box);
            break;
        }
    }
    if (previous) plat::SelectObject(surface, previous);
}

void DrawCityLabels(plat::Surface surface, const plat::Rect& map, const plat::Rect& room, double centre,
                    int64_t unixSeconds,
                    const std::string& list, LabelColours colours, const plat::Rect* avoid, int avoidCount) {
    const std::vector<ChosenCity>& cities = ChosenCitiesOf(list);
    if (cities.empty()) return;
    LayoutCityLabels(surface, map, room, centre, unixSeconds, cities, avoid, avoidCount, &Labels);

    plat::ColorRef ink = plat::Rgb(255, 255, 255), homeInk = plat::Rgb(255, 255, 0), outline = plat::Rgb(0, 0, 0);
    switch (colours) {
    case LabelColours::Palette:
        break;
    case LabelColours::Coastline:
        ink = homeInk = plat::Rgb(255, 255, 0);
        outline = plat::Rgb(0, 0, 255);
        break;
    case LabelColours::Monochrome:
        ink = homeInk = plat::GetSysColor(plat::COLOR_WINDOWTEXT);
        outline = plat::GetSysColor(plat::COLOR_WINDOW);
        break;
    case LabelColours::Linear:
        // Near white and a warm yellow over the picture, outlined in a
        // dark blue-grey that stays visible on the night side.
        ink = plat::Rgb(245, 245, 240);
        homeInk = plat::Rgb(255, 214, 90);
        outline = plat::Rgb(8, 12, 24);
        break;
    }
    const int radius = DotRadius(CityLabelHeight(map.bottom - map.top));
    plat::Brush outlineBrush = plat::CreateSolidBrush(outline);
    plat::Brush inkBrush = plat::CreateSolidBrush(ink);
    plat::Brush homeBrush = plat::CreateSolidBrush(homeInk);
    plat::Font previous = SelectLabelFont(surface, map.bottom - map.top);
    const int previousMode = plat::SetBkMode(surface, plat::TRANSPARENT);
    for (const CityLabel& label : Labels) {
        const int x = label.dot.x, y = label.dot.y;
        // The home city's dot is a size larger, and its text in its colour.
        const int r = label.home ? radius + 1 : radius;
        const plat::Rect ring = {x - r - 1, y - r - 1, x + r + 2, y + r + 2};
        const plat::Rect disc = {x - r, y - r, x + r + 1, y + r + 1};
        plat::FillRect(surface, &ring, outlineBrush);
        plat::FillRect(surface, &disc, label.home ? homeBrush : inkBrush);
        if (!label.placed) continue;
        if (colours == LabelColours::Linear &&
            DrawLabelInLinearLight(surface, LabelFont, label.box, label.text.c_str(), label.home ? homeInk : ink,
                                   outline)) {
            continue;
        }
        plat::Rect box = {label.box.left + 1, label.box.top + 1, label.box.right - 1, label.box.bottom - 1};
        plat::SetTextColor(surface, outline);
        for (int dy = -1; dy <= 1; dy++) {
            for (int dx = -1; dx <= 1; dx++) {
                if (dx == 0 && dy == 0) continue;
                plat::Rect shifted = {box.left + dx, box.top + dy, box.right + dx, box.bottom + dy};
                plat::DrawTextA(surface, label.text.c_str(), -1, &shifted, plat::DT_SINGLELINE | plat::DT_NOCLIP);
            }
        }
        plat::SetTextColor(surface, label.home ? homeInk : ink);
        plat::DrawTextA(surface, label.text.c_str(), -1, &box, plat::DT_SINGLELINE | plat::DT_NOCLIP);
    }
    if (previousMode != 0) plat::SetBkMode(surface, previousMode);
    if (previous) plat::SelectObject(surface, previous);
    plat::DeleteObject(outlineBrush);
    plat::DeleteObject(inkBrush);
    plat::DeleteObject(homeBrush);
}

void ReleaseCityLabels() {
    ReleaseLabelLight();
    if (LabelFont) plat::DeleteObject(LabelFont);
    LabelFont = nullptr;
    LabelFontHeight = 0;
    LabelFontFace[0] = '\0';
    TimesMeasured = false;
    MeasuredClock.clear();
    NameWidths.clear();
    ListRead = false;
    ReadList.clear();
    ReadCities.clear();
    Labels.clear();
}
