/*
 * Shows SDL's simple message box with no parent window; an icon other than Error or Warning is
 * shown as information.
 */
#include "platform/Window.h"

#include <SDL.h>

namespace platform {

void showWindowMessageBox(const std::string& text, const std::string& caption, MessageBoxIcon icon)
{
    Uint32 flags = icon == MessageBoxIcon::Error ? SDL_MESSAGEBOX_ERROR
        : icon == MessageBoxIcon::Warning        ? SDL_MESSAGEBOX_WARNING
                                                 : SDL_MESSAGEBOX_INFORMATION;
    SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr);
}

}  // namespace platform
