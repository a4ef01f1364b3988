#pragma once
// Vector paths (lines, arcs, Bezier curves) and how they are filled or
// stroked: solid or gradient paint, widths, caps and joins.

#include <array>
#include <cstdint>
#include <variant>
#include <vector>

#include "render/primitives.h"

namespace toolkit {

class Path {
  public:
    enum class Verb : std::uint8_t { Move, Line, Cubic, Quadratic, Arc, Close };
    struct Command {
        Verb verb;
        std::array<float, 6> v{};
    };

    Path& move_to(Point p);
    Path& line_to(Point p);
    Path& bezier_curve_to(Point control_a, Point control_b, Point to);
    Path& quadratic_curve_to(Point control, Point to);
    // A circular arc from start to end angle (radians, 0 pointing right,
    // growing clockwise on screen), joined to the current point by a line.
    Path& arc(Point center, float radius, float start_angle, float end_angle);
    Path& close();

    static Path line(Point from, Point to);
    static Path circle(Point center, float radius);
    static Path rectangle(Point top_left, Size size);
    static Path rounded_rectangle(Point top_left, Size size, const Radius& radius);

    [[nodiscard]] const std::vector<Command>& commands() const { return commands_; }
    [[nodiscard]] bool empty() const { return commands_.empty(); }

  private:
    std::vector<Command> commands_;
};

// A gradient between two points of the frame being drawn.
struct PointGradient {
    Point start;
    Point end;
    std::array<ColorStop, LinearGradient::MAX_STOPS> stops{};
    std::uint8_t count = 0;
    PointGradient& add_stop(float offset, Color color) {
        if (count < LinearGradient::MAX_STOPS) stops[count++] = {offset, color};
        return *this;
    }
};

using Paint = std::variant<Color, PointGradient>;

enum class LineCap : std::uint8_t { Butt, Square, Round };
enum class LineJoin : std::uint8_t { Miter, Round, Bevel };
enum class FillRule : std::uint8_t { NonZero, EvenOdd };

struct Stroke {
    Paint paint = Color::WHITE;
    float width = 1.0f;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
};

struct Fill {
    Paint paint = Color::WHITE;
    FillRule rule = FillRule::NonZero;
};

}  // namespace toolkit
