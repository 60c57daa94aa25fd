// sway_replies.cpp - sway's JSON replies read: the outputs of get_outputs
// and the results of run_command. Every value is checked for its type and
// range before it is used; a reply that holds one of the wrong type, or a
// number no monitor can have, is refused as a whole.
#include "platform/linux/wallpaper.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace desktop {

namespace {

using nlohmann::json;

// A member of an object: null when absent (or explicitly null).
const json* Member(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

// A number member within lo..hi; absent: fallback. False, with what is
// wrong, for any other type or a number outside (NaN, 1e300).
bool NumberMember(const json& object, const char* key, double lo, double hi, double fallback, double* out,
                  std::string* error) {
    const json* value = Member(object, key);
    *out = fallback;
    if (value == nullptr) return true;
    if (!value->is_number()) {
        *error = std::string("\"") + key + "\" is not a number";
        return false;
    }
    const double number = value->get<double>();
    if (!std::isfinite(number) || number < lo || number > hi) {
        *error = std::string("\"") + key + "\" is out of range";
        return false;
    }
    *out = number;
    return true;
}

bool BoolMember(const json& object, const char* key, bool fallback, bool* out, std::string* error) {
    const json* value = Member(object, key);
    *out = fallback;
    if (value == nullptr) return true;
    if (!value->is_boolean()) {
        *error = std::string("\"") + key + "\" is not true or false";
        return false;
    }
    *out = value->get<bool>();
    return true;
}

bool StringMember(const json& object, const char* key, const std::string& fallback, std::string* out,
                  std::string* error) {
    const json* value = Member(object, key);
    *out = fallback;
    if (value == nullptr) return true;
    if (!value->is_string()) {
        *error = std::string("\"") + key + "\" is not a string";
        return false;
    }
    *out = value->get<std::string>();
    return true;
}

// An object member ("rect", "current_mode"): absent gives an empty one.
bool ObjectMember(const json& object, const char* key, const json** out, std::string* error) {
    static const json empty = json::object();
    const json* value = Member(object, key);
    *out = &empty;
    if (value == nullptr) return true;
    if (!value->is_object()) {
        *error = std::string("\"") + key + "\" is not an object";
        return false;
    }
    *out = value;
    return true;
}

// One output; false with what is wrong. An inactive one gives no monitor.
bool ReadOutput(const json& o, bool* active, Monitor* m, std::string* error) {
    if (!o.is_object()) {
        *error = "an output is not an object";
        return false;
    }
    const json* rect = nullptr;
    const json* mode = nullptr;
    double x = 0, y = 0, rectWidth = 0, rectHeight = 0, width = 0, height = 0, scale = 1;
    std::string transform;
    if (!BoolMember(o, "active", false, active, error) || !StringMember(o, "name", "", &m->name, error) ||
        !ObjectMember(o, "rect", &rect, error) || !ObjectMember(o, "current_mode", &mode, error) ||
        !NumberMember(*rect, "x", -MaxMonitorPlace, MaxMonitorPlace, 0, &x, error) ||
        !NumberMember(*rect, "y", -MaxMonitorPlace, MaxMonitorPlace, 0, &y, error) ||
        !NumberMember(*rect, "width", 0, MaxMonitorSide, 0, &rectWidth, error) ||
        !NumberMember(*rect, "height", 0, MaxMonitorSide, 0, &rectHeight, error) ||
        !NumberMember(*mode, "width", 0, MaxMonitorSide, 0, &width, error) ||
        !NumberMember(*mode, "height", 0, MaxMonitorSide, 0, &height, error) ||
        !NumberMember(o, "scale", 0, MaxMonitorScale, 1, &scale, error) ||
        !StringMember(o, "transform", "normal", &transform, error)) {
        return false;
    }
    if (!*active) return true;
    if (!(scale > 0)) scale = 1;  // sway gives -1 for an output that has none yet
    m->x = int(x);
    m->y = int(y);
    m->scale = scale;
    m->width = int(width);
    m->height = int(height);
    if (transform.find("90") != std::string::npos || transform.find("270") != std::string::npos) {
        std::swap(m->width, m->height);
    }
    if (m->width <= 0 || m->height <= 0) {
        // No mode (a headless output): its logical size at its scale.
        m->width = int(std::min(rectWidth * scale + 0.5, double(MaxMonitorSide)));
        m->height = int(std::min(rectHeight * scale + 0.5, double(MaxMonitorSide)));
    }
    return true;
}

}  // namespace

// ParseSwayOutputs - get_outputs' reply as monitors.
//
// Given:
//    reply  the JSON payload
//
// Returned:
//    monitors          the active outputs with a name and a size, in order
//    error             "sway's outputs: WHAT" when the reply is not an
//                      array of outputs or a value in it has the wrong type
//                      or is out of range (places within MaxMonitorPlace,
//                      sizes within MaxMonitorSide, scale within
//                      MaxMonitorScale)
//    (function value)  false then, with no monitor
bool ParseSwayOutputs(const std::string& reply, std::vector<Monitor>* monitors, std::string* error) {
    monitors->clear();
    const json outputs = json::parse(reply, nullptr, false);
    if (!outputs.is_array()) {
        *error = "sway's outputs are not a JSON array";
        return false;
    }
    for (const json& o : outputs) {
        Monitor m;
        bool active = false;
        std::string what;
        if (!ReadOutput(o, &active, &m, &what)) {
            monitors->clear();
            *error = "sway's outputs: " + what;
            return false;
        }
        if (active && !m.name.empty() && m.width > 0 && m.height > 0) monitors->push_back(m);
    }
    return true;
}

// ParseSwayResults - run_command's reply: true when every command
// succeeded; false with sway's reason, or with what is wrong with a reply
// that is not an array of results each with a boolean "success".
bool ParseSwayResults(const std::string& reply, std::string* error) {
    const json results = json::parse(reply, nullptr, false);
    if (!results.is_array() || results.empty()) {
        *error = "sway's answer is not a JSON array of results";
        return false;
    }
    for (const json& r : results) {
        bool success = false;
        std::string reason, what;
        if (!r.is_object() || r.find("success") == r.end() ||
            !BoolMember(r, "success", false, &success, &what) ||
            !StringMember(r, "error", "no reason given", &reason, &what)) {
            *error = "sway's answer to the command: " + (what.empty() ? "a result has no \"success\"" : what);
            return false;
        }
        if (!success) {
            *error = "sway refused the background: " + reason;
            return false;
        }
    }
    return true;
}

}  // namespace desktop
