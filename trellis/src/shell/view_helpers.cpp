/*
 * Builds two messages of fixed type, from search text and pointer height, without templates.
 */
#include "shell/view_helpers.h"

namespace trellis {

tessel::PresetBrowserMessage search_text_message(std::string text) {
    return tessel::PresetBrowserMessage::search(std::move(text));
}

FxRackMessage rack_pointer_message(float y) {
    return fx_rack::PointerY{y};
}

}  // namespace trellis
