#pragma once
// Full-screen dialogs: the modal screen with its two soft-key buttons, and
// the message box, which adds a centred text area and a scroll bar for it.
#include "projects/guilib/GUIComposite.h"
#include "projects/guilib/GUIVScrollBar.h"

class GUIModalScreen : public GUIComposite {
public:
    // Parts: the left and the right soft-key button.
    explicit GUIModalScreen(int32_t id);

    void dispose() override;
};

class GUIMessageBox : public GUIModalScreen {
public:
    // Parts three and four: the text area and its scroll bar.
    explicit GUIMessageBox(int32_t id);
};
