// cities_fuzzer.cpp - a Cities= value read the way the saver reads it, and
// the cities it gives laid out and drawn over a small map: any bytes, any
// number of entries, names of any length, places and zones of any kind.
//
// Input: the value's bytes (cut at the first NUL, as the settings file
// gives no NUL). The first byte also chooses the map's size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "display/city_labels.h"
#include "mapdata/cities.h"
#include "platform/platform.h"
#include "platform/portable/portable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static plat::Window window = portable::CreateSoftwareWindow(160, 90, nullptr);
    static plat::Surface surface = plat::GetDC(window);
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    std::vector<ChosenCity> cities;
    std::vector<std::string> warnings;
    ParseCityList(text, size > 0 && (data[0] & 1) ? "Europe/Berlin" : "", &cities, &warnings);
    if (int(cities.size()) > MaxChosenCities) __builtin_trap();
    for (const std::string& w : warnings) {
        if (w.size() > 400) __builtin_trap();  // an entry is shown cut
    }
    const int width = size > 0 ? 8 + data[0] % 150 : 100;
    const plat::Rect map = {1, 1, 1 + width, 1 + width / 2};
    DrawCityLabels(surface, map, map, 0, 1800000000, text, LabelColours::Palette, nullptr, 0);
    return 0;
}
