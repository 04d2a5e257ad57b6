#pragma once
// A widget that builds and keeps up to four part widgets (buttons, arrows,
// track, thumb, text box...) and hands them out through four accessors.
#include "projects/guilib/GUIWidget.h"

#include <array>
#include <functional>

class GUIComposite : public GUIWidget {
public:
    explicit GUIComposite(int32_t widgetId) : GUIWidget(widgetId) {}

    // Each returns a new reference, null when the part is missing.
    DRef<GUIWidget> getFirstPartWidget() const { return parts[0]; }
    DRef<GUIWidget> getSecondPartWidget() const { return parts[1]; }
    DRef<GUIWidget> getThirdPartWidget() const { return parts[2]; }
    DRef<GUIWidget> getFourthPartWidget() const { return parts[3]; }

    // Gives the widget a text (a string-table key or a literal) centred both
    // ways, in the font when there is one.
    static void setCentredText(
        const DRef<GUIWidget>& widget, const DRef<DString>& text, bool isKey, const DRef<GUIFont>& font = nullptr);

protected:
    // Drops the parts first..last (inclusive).
    void releaseParts(size_t first, size_t last);
    // The update step of a composite: the update hook may take it over;
    // otherwise the composite's own work runs, then the second hook.
    void runUpdate(const std::function<void()>& work);

    std::array<DRef<GUIWidget>, 4> parts;
};
