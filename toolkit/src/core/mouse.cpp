/*
 * Decides whether a press continues a click series from the previous Click alone, so the caller
 * must keep each result for the next press.
 */
#include "core/mouse.h"

namespace toolkit::mouse {

Click::Click(Point position, Button button, std::optional<Click> previous, Clock::time_point now)
    : position_(position), button_(button), kind_(Kind::Single), time_(now) {
    if (!previous) return;
    const bool same_button = previous->button_ == button;
    // Without the order check, a previous time later than now would give a negative gap and pass.
    const bool in_time = now >= previous->time_ && now - previous->time_ < DOUBLE_CLICK_TIME;
    const bool close = previous->position_.distance(position) < DOUBLE_CLICK_DISTANCE;
    if (!(same_button && in_time && close)) return;
    switch (previous->kind_) {
        case Kind::Single:
            kind_ = Kind::Double;
            break;
        case Kind::Double:
            kind_ = Kind::Triple;
            break;
        case Kind::Triple:
            // A fourth quick click is Double again, then Triple.
            kind_ = Kind::Double;
            break;
    }
}

}  // namespace toolkit::mouse
