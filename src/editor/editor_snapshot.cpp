/*
 * Renders the editor to PNG files, either one picture or a fixed set of four. The set is drawn by
 * switching the page on the caller's own editor object, so each picture shows that object's
 * current state.
 */
#include "editor/editor_snapshot.h"

#if RAVELINO_EDITOR

namespace ravelino {

std::optional<trellis::Picture> render_editor_png(RavelinoGui& gui, toolkit::Size logical,
                                                  float scale, const std::string& path) {
    return trellis::render_png<ShellMessage>(gui, logical, scale, path);
}

std::vector<std::string> render_editor_pages(RavelinoGui& gui, const std::string& folder,
                                             float host_scale) {
    struct Shot {
        std::size_t page;
        const char* name;
        toolkit::Size size;
    };
    const Shot shots[] = {{0, "organ-1.0.png", {900, 580}},
                          {0, "organ-1.75.png", {1575, 1015}},
                          {1, "fx-1.0.png", {900, 580}},
                          {1, "fx-1.75.png", {1575, 1015}}};
    // Kept because the loop overwrites gui.page; a failure leaves by break, not return, so the
    // page is still put back.
    const std::size_t page = gui.page;
    std::vector<std::string> written;
    for (const Shot& shot : shots) {
        gui.page = shot.page;
        const std::string path = folder + "/" + shot.name;
        if (!render_editor_png(gui, shot.size, host_scale, path)) {
            // Empties only the returned list; pictures already written stay on disk.
            written.clear();
            break;
        }
        written.push_back(path);
    }
    gui.page = page;
    return written;
}

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
