/*
 * Supplies the editor's fixed window settings as one aggregate; the values are matched to
 * EditorSettings by position, so they must follow its field order.
 */
#include "editor/editor_settings.h"

#if RAVELINO_EDITOR

namespace ravelino {

EditorSettings editor_settings() {
    using toolkit::Font;
    using toolkit::Weight;
    return {
        {Font{"Geist", Weight::Normal}, Font{"Geist", Weight::Medium},
         Font{"Geist", Weight::Semibold}, Font{"Geist Mono", Weight::Normal},
         Font{"Geist Mono", Weight::Medium}, Font{"Phosphor", Weight::Normal}},
        Font{"Geist", Weight::Normal},
        16.0f,
        true,
    };
}

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
