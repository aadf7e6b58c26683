#pragma once
// The names course files give the kinds and styles (and toString prints), for the reader and
// course.cpp only.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "content/course.h"

namespace ts::course_names {

template <class E, std::size_t N>
struct Names {
    std::array<std::pair<E, const char*>, N> items;
    const char* name(E e) const {
        for (auto& [v, n] : items)
            if (v == e) return n;
        return "?";
    }
    bool find(std::string_view s, E& out) const {
        for (auto& [v, n] : items)
            if (s == n) {
                out = v;
                return true;
            }
        return false;
    }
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
constexpr Names<ObstacleType, 11> kObstacleTypes{{{{ObstacleType::Cone, "cone"},
                                                   {ObstacleType::Barrier, "barrier"},
                                                   {ObstacleType::Wall, "wall"},
                                                   {ObstacleType::Bollard, "bollard"},
                                                   {ObstacleType::ParkedCar, "parked_car"},
                                                   {ObstacleType::ParkedBus, "parked_bus"},
                                                   {ObstacleType::Planter, "planter"},
                                                   {ObstacleType::Building, "building"},
                                                   {ObstacleType::Fence, "fence"},
                                                   {ObstacleType::Pillar, "pillar"},
                                                   {ObstacleType::Container, "container"}}}};
constexpr Names<PropType, 8> kPropTypes{{{{PropType::Lift, "lift"},
                                          {PropType::Gate, "gate"},
                                          {PropType::SetPiece, "set_piece"},
                                          {PropType::Pusher, "pusher"},
                                          {PropType::Pedestrian, "pedestrian"},
                                          {PropType::TrafficLight, "traffic_light"},
                                          {PropType::ColorCycler, "color_cycler"},
                                          {PropType::BoxOffset, "box_offset"}}}};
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
