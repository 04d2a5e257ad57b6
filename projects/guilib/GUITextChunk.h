#pragma once
// One node of a parsed rich text: a block holding further chunks, a word, an
// inline or floating drawable, or a switch (alignment, vertical alignment,
// font, line break). Layout writes the position and size.
#include "projects/guilib/GUIFont.h"

#include <cstdint>
#include <vector>

class GUITextChunk : public DObject {
public:
    static constexpr int32_t BLOCK = 0;
    static constexpr int32_t ALIGN = 1;
    static constexpr int32_t VALIGN = 2;
    static constexpr int32_t WORD = 3;
    static constexpr int32_t ANIMATION = 4;
    static constexpr int32_t IMAGE = 5;
    static constexpr int32_t FLOAT_ANIMATION = 6;
    static constexpr int32_t FLOAT_IMAGE = 7;
    static constexpr int32_t BREAK = 8;
    static constexpr int32_t FONT = 9;

    explicit GUITextChunk(int32_t chunkType) : type(chunkType) {}

    void add(const DRef<GUITextChunk>& child) { children.push_back(child); }
    int32_t childCount() const { return static_cast<int32_t>(children.size()); }
    GUITextChunk* childAt(int32_t index) const { return children[size_t(index)].get(); }

    // Words, inline and floating drawables take part in line breaking.
    bool isInline() const { return type == WORD || type == ANIMATION || type == IMAGE; }
    bool isFloat() const { return type == FLOAT_ANIMATION || type == FLOAT_IMAGE; }

    // Sets the size of a drawable chunk from its object and margins and
    // resets its position; words are measured by the layout with their font.
    void measure();

    int32_t type;
    int32_t value = 0;
    int32_t x = 0, y = 0;
    int32_t width = 0, height = 0;
    // The word's text, the GUIAnimation, the DImage, or the GUIFont of a
    // font switch (null: back to the base font).
    DRef<DObject> object;
    // The font a word was measured with; null until its first layout.
    DRef<GUIFont> font;
    int32_t marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    std::vector<DRef<GUITextChunk>> children;
};
