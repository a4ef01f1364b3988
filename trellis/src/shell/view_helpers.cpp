#include "shell/view_helpers.h"

namespace trellis {

tessel::PresetBrowserMessage search_text_message(std::string text) {
    return tessel::PresetBrowserMessage::search(std::move(text));
}

}  // namespace trellis
