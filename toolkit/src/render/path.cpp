/*
 * Records vector shapes as a flat list of commands, each a verb with up to six floats in the order
 * its builder stores them. Builders append without checking values and return the path so calls
 * chain. The ready-made shapes are composed from those builders and come back closed, except the
 * single line.
 */
#include "render/path.h"

#include <algorithm>

namespace toolkit {

Path& Path::move_to(Point p) {
    commands_.push_back({Verb::Move, {p.x, p.y}});
    return *this;
}

Path& Path::line_to(Point p) {
    commands_.push_back({Verb::Line, {p.x, p.y}});
    return *this;
}

Path& Path::bezier_curve_to(Point a, Point b, Point to) {
    commands_.push_back({Verb::Cubic, {a.x, a.y, b.x, b.y, to.x, to.y}});
    return *this;
}

Path& Path::quadratic_curve_to(Point c, Point to) {
    commands_.push_back({Verb::Quadratic, {c.x, c.y, to.x, to.y}});
    return *this;
}

Path& Path::arc(Point center, float radius, float start_angle, float end_angle) {
    commands_.push_back({Verb::Arc, {center.x, center.y, radius, start_angle, end_angle}});
    return *this;
}

Path& Path::close() {
    commands_.push_back({Verb::Close, {}});
    return *this;
}

Path Path::line(Point from, Point to) {
    Path p;
    p.move_to(from).line_to(to);
    return p;
}

Path Path::circle(Point center, float radius) {
    Path p;
    // The move goes to the point at angle zero, where the arc begins, so the arc's joining line
    // has no length.
    p.move_to({center.x + radius, center.y}).arc(center, radius, 0.0f, 2.0f * PI).close();
    return p;
}

Path Path::rectangle(Point o, Size s) {
    Path p;
    p.move_to(o)
        .line_to({o.x + s.width, o.y})
        .line_to({o.x + s.width, o.y + s.height})
        .line_to({o.x, o.y + s.height});
    p.close();
    return p;
}

Path Path::rounded_rectangle(Point o, Size s, const Radius& radius) {
    // Half the shorter side, so neighbouring corners cannot overlap: a 40 by 10 box cuts a radius
    // of 8 to 5. The outer max keeps the clamp range valid for a negative size.
    const float limit = std::max(0.0f, std::min(s.width, s.height) / 2.0f);
    auto r = [limit](float v) { return std::clamp(v, 0.0f, limit); };
    const float tl = r(radius.top_left), tr = r(radius.top_right), br = r(radius.bottom_right),
                bl = r(radius.bottom_left);
    const float x = o.x, y = o.y, w = s.width, h = s.height;
    Path p;
    p.move_to({x + tl, y});
    p.line_to({x + w - tr, y});
    // A zero radius needs no arc, as the lines already meet at the corner.
    if (tr > 0.0f) p.arc({x + w - tr, y + tr}, tr, -PI / 2.0f, 0.0f);
    p.line_to({x + w, y + h - br});
    if (br > 0.0f) p.arc({x + w - br, y + h - br}, br, 0.0f, PI / 2.0f);
    p.line_to({x + bl, y + h});
    if (bl > 0.0f) p.arc({x + bl, y + h - bl}, bl, PI / 2.0f, PI);
    p.line_to({x, y + tl});
    if (tl > 0.0f) p.arc({x + tl, y + tl}, tl, PI, 1.5f * PI);
    p.close();
    return p;
}

}  // namespace toolkit
