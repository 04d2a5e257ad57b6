#pragma once
// The pictures the menus are built from, by their animation number: those
// of the menu image set ("img/Menu"), shared by the screens, their builders
// and the letter keyboard, and the screen titles of the title set
// ("img/avatar").
#include <cstdint>

enum MenuAnimation : int32_t {
    // The framed panel (a level's result): its corners, edges and fill.
    kPanelBottomEdge = 0,
    kPanelBottomLeft = 1,
    kPanelBottomRight = 2,
    kPanelTopLeft = 3,
    kPanelTopRight = 4,
    kPanelLeftEdge = 5,
    kPanelRightEdge = 10,
    kPanelFill = 11,
    kPanelTopEdge = 12,
    // The soft keys' backgrounds; the left one's height is the soft-key bar's.
    kLeftSoftKey = 13,
    kRightSoftKey = 14,
    // A menu row, as it is, focused and disabled; its height is the menus' row height.
    kMenuRowFocused = 15,
    kMenuRowDisabled = 16,
    kMenuRow = 17,
    // The scroll arrows of a panel: centred on its bottom and top edges...
    kScrollArrowDown = 18,
    kScrollArrowUp = 19,
    // ...and just outside them.
    kScrollArrowUpOutside = 23,
    kScrollArrowDownOutside = 24,
    // A volume slider's bar while focused, while not, and disabled.
    kSliderBarFocused = 20,
    kSliderBar = 21,
    kSliderBarDisabled = 22,
    // The arrows of a row that steps a choice ("<- label ->").
    kStepArrowLeft = 25,
    kStepArrowRight = 26,
    // A text's scroll bar: the track, its two arrows and the thumb.
    kScrollBarTrack = 27,
    kScrollBarDown = 28,
    kScrollBarUp = 29,
    kScrollBarThumb = 30,
    // The hero dialogs' speech bubble: its corners, edges and fill (the top
    // edge's width holds both horizontal edges) and its three tails.
    kBubbleTopRight = 32,
    kBubbleTopLeft = 33,
    kBubbleTopEdge = 34,
    kBubbleRightEdge = 35,
    kBubbleLeftEdge = 36,
    kBubbleBottomRight = 37,
    kBubbleBottomLeft = 38,
    kBubbleBottomEdge = 39,
    kTailAboveRightSpeaker = 40,
    kTailAboveLeftSpeaker = 41,
    kTailBelow = 42,
    kBubbleFill = 43,
};

enum TitleAnimation : int32_t {
    kScreenTitle = 9,  // the game's name, at the top of nearly every screen
    kShopTitle = 13,
};
