#pragma once
// What the scripted walk reads off a frame: a widget's label, the title and
// the focused row of a screen, the whole top screen as seen at a step with
// what a step expects of it; and a frame kept as a PNG picture.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "projects/guilib/GUIWidget.h"
#include "src/Menu/game/ScreenStates.h"
#include "support/FitCheck.h"

namespace gamewalk {

namespace fs = std::filesystem;

inline std::string narrow(std::u16string_view s)
{
    std::string out;
    for (char16_t c : s) {
        out += c < 128 ? char(c) : '?';
    }
    return out;
}

// What a widget shows as its label: its text key, else its plain text.
inline std::u16string labelOf(const GUIWidget* w)
{
    if (!w || !w->text) {
        return u"";
    }
    if (w->text->key) {
        return std::u16string(w->text->key->view());
    }
    std::u16string shown = w->text->source ? std::u16string(w->text->source->view()) : std::u16string();
    // A language row shows its flag before the name.
    constexpr std::u16string_view kFlag = u"<VALIGN ALIGN=VCENTER><ANIM SRC=%FLAG%> ";
    if (shown.rfind(kFlag, 0) == 0) {
        shown.erase(0, kFlag.size());
    }
    return shown;
}

// Calls f on the widget and every descendant, all layers, depth first.
inline void eachWidget(GUIWidget* w, const std::function<void(GUIWidget*)>& f)
{
    if (!w) {
        return;
    }
    f(w);
    for (int32_t l = 0; l < 3; ++l) {
        for (int32_t i = 0; i < w->layers[l]->size(); ++i) {
            eachWidget(w->childAt(l, i), f);
        }
    }
}

// The title of a screen: the animation index of the picture-only child at
// its top-left corner (-1 without one).
inline int32_t titleOf(GUIWidget* screen)
{
    for (int32_t i = 0; screen && i < screen->layers[0]->size(); ++i) {
        GUIWidget* c = screen->childAt(0, i);
        if (!fitcheck::isTitle(c)) {
            continue;
        }
        if (DRef<GUIAnimation> a = c->getAnimation(GUI_SLOT_BACKGROUND); a && a->kind == GUIAnimation::KIND_ANIMATION) {
            return a->animationIndex;
        }
    }
    return -1;
}

// The end of the focus chain below a screen (null when nothing is focused).
inline GUIWidget* focusedLeaf(GUIWidget* screen)
{
    GUIWidget* w = screen;
    while (w && w->focusedChild) {
        w = w->focusedChild.get();
    }
    return w == screen ? nullptr : w;
}

// What the walk reads off the game at a step.
struct Seen {
    int32_t state = -1;
    int32_t screens = 0;
    int32_t id = 0;
    int32_t title = -1;
    std::u16string left, right, focused;
    std::vector<std::u16string> texts;

    std::string describe() const
    {
        std::string s = "state " + std::to_string(state) + ", " + std::to_string(screens) + " screens";
        if (screens > 0) {
            s += ", top id " + std::to_string(id) + " title " + std::to_string(title) + " keys '" + narrow(left) + "'/'"
                + narrow(right) + "' focus '" + narrow(focused) + "' texts [";
            for (size_t i = 0; i < texts.size() && i < 12; ++i) {
                s += (i ? " " : "") + narrow(texts[i]);
            }
            s += "]";
        }
        return s;
    }
};

// A step's expectation; an unset field is not checked. Labels are text keys
// (or plain texts); an empty label means the soft key shows none.
struct Expect {
    std::optional<ScreenStates::State> state = {};
    std::optional<int32_t> id = {};
    std::optional<int32_t> title = {};
    std::optional<std::u16string> left = {};
    std::optional<std::u16string> right = {};
    std::optional<std::u16string> focused = {};
    // A text key shown somewhere on the top screen.
    std::optional<std::u16string> text = {};
    // Ids that must exist below the top screen.
    std::vector<int32_t> ids = {};
};

// Writes 0x00RRGGBB pixels as an RGB PNG; false when the file cannot be made.
inline bool writePng(const fs::path& path, const std::vector<uint32_t>& xrgb, int width, int height)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> row(size_t(width) * 3);
    bool ok = false;
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_set_IHDR(png, info, uint32_t(width), uint32_t(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
            PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t p = xrgb[size_t(y) * size_t(width) + size_t(x)];
                row[size_t(x) * 3] = uint8_t(p >> 16);
                row[size_t(x) * 3 + 1] = uint8_t(p >> 8);
                row[size_t(x) * 3 + 2] = uint8_t(p);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return ok;
}

}  // namespace gamewalk
