/*
 * Pairs enum values with the words course files use, so reading and printing share one table per
 * enum. Both directions are linear searches over a handful of rows, so the order of rows matters
 * only to the text of list().
 */
#pragma once
// The names course files give themes, decoration and styles (and toString prints), for the
// reader and course.cpp only; prop and obstacle kinds are rows of course_kinds.h.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "content/course.h"

namespace ts::course_names {

// N must equal the number of rows: too many rows don't compile, while too few would leave an entry
// with a null name that the searches below would trip over.
template <class E, std::size_t N>
struct Names {
    std::array<std::pair<E, const char*>, N> items;
    const char* name(E e) const {
        for (auto& [v, n] : items)
            if (v == e) return n;
        // A value without a row, such as a new enum value, prints as "?" and doesn't fail.
        return "?";
    }
    // Case matters, and `out` keeps its old value when nothing matches, so a default set by the
    // caller survives.
    bool find(std::string_view s, E& out) const {
        for (auto& [v, n] : items)
            if (s == n) {
                out = v;
                return true;
            }
        return false;
    }
    // For kGateStyles this gives "arm, slide, door".
    std::string list() const {
        std::string s;
        for (auto& [v, n] : items) {
            if (!s.empty()) s += ", ";
            s += n;
        }
        return s;
    }
};

constexpr Names<GroundTheme, 6> kThemes{{{{GroundTheme::Asphalt, "asphalt"},
                                          {GroundTheme::Concrete, "concrete"},
                                          {GroundTheme::Grass, "grass"},
                                          {GroundTheme::Harbour, "harbour"},
                                          {GroundTheme::Rooftop, "rooftop"},
                                          {GroundTheme::Depot, "depot"}}}};
constexpr Names<DecorationType, 8> kDecorationTypes{{{{DecorationType::Line, "line"},
                                                      {DecorationType::Arrow, "arrow"},
                                                      {DecorationType::Zebra, "zebra"},
                                                      {DecorationType::Tree, "tree"},
                                                      {DecorationType::Lamp, "lamp"},
                                                      {DecorationType::Kerb, "kerb"},
                                                      {DecorationType::Patch, "patch"},
                                                      {DecorationType::Text, "text"}}}};
constexpr Names<GateStyle, 3> kGateStyles{
    {{{GateStyle::Arm, "arm"}, {GateStyle::Slide, "slide"}, {GateStyle::Door, "door"}}}};
constexpr Names<PedestrianLoop, 2> kLoops{
    {{{PedestrianLoop::PingPong, "pingpong"}, {PedestrianLoop::Loop, "loop"}}}};

}  // namespace ts::course_names
