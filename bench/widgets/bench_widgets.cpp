// Frame cost of a 40-row menu screen (update pass plus paint), and the time
// to build and register a 500-widget tree. The frame is set beside the same
// visible rectangles filled straight on the graphics context: the project's
// own fills, a floor for what the widget library adds rather than a peer
// doing the same work. Rounds alternate, the side going first changing every
// round, timed by the thread's processor time; min and median.
#include "projects/guilib/GUIEngine.h"

#include "basalt/src/razterizer/microedition/lcdui/DImageFactoryRaz.h"
#include "bench/common/Compare.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

DRef<GUIWidget> make(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h)
{
    DRef<GUIWidget> wd = newRef<GUIWidget>(id);
    wd->setBounds(x, y, w, h);
    wd->setClientRect(0, 0, w, h, false);
    return wd;
}

DRef<GUIWidget> menu()
{
    DRef<GUIWidget> screen = make(1, 0, 0, 240, 320);
    screen->addRect(GUI_SLOT_BACKGROUND, int32_t(0xFF202020), -1, 0, 0);
    DRef<GUIWidget> panel = screen->addChild(make(2, 0, 40, 240, 240));
    for (int32_t i = 0; i < 40; ++i) {
        DRef<GUIWidget> row = panel->addChild(make(100 + i, 0, i * 30, 240, 30));
        row->focusOrder = i;
        row->addRect(GUI_SLOT_BACKGROUND, int32_t(0xFF404040), -1, 0, 0);
        row->addRect(GUI_SLOT_BACKGROUND, int32_t(0xFF8080FF), -1, 4, 4);
        row->bindAction(GUI_EVENT_CLICK, GUI_ACTION_SET_STATE, 12, nullptr, nullptr);
    }
    return screen;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main()
{
    installRasterImageFactory();
    DRef<DImage> surface = DImage::createMutableImage(240, 320);
    KeyState input;
    const Frame screen {input, surface->getGraphics(), 240, 320};
    DRef<GUIEngine> engine = GUIEngine::getInstance();
    engine->setInput(&input);
    engine->pushScreen(menu());
    while (DRef<GUIAction> a = engine->nextAction()) {
        engine->handleAction(a);
    }

    const DRef<DGraphics>& g = screen.graphics;
    auto frame = [&] {
        engine->update(screen);
        engine->paint(screen, false);
    };
    // The floor: the same visible fills straight on the context.
    auto fills = [&] {
        g->setARGBColor(int32_t(0xFF202020));
        g->fillRect(0, 0, 240, 320);
        g->setClip(0, 40, 240, 240);
        g->setARGBColor(int32_t(0xFF404040));
        for (int r = 0; r < 9; ++r) {
            g->fillRect(0, 40 + r * 30, 240, 30);
        }
        g->setClip(0, 0, 240, 320);
    };
    const bench::Comparison c = bench::compare(frame, fills, 21, 0.02);
    std::printf("menu of 40 rows, update + paint at 240x320: min %.1f us, median %.1f us a frame (goal < 500)\n",
        c.oursMs * 1e3, c.oursMedianMs * 1e3);
    std::printf("  against the project's own fills of the visible rectangles (a floor, not a peer): %.1f us; "
                "ratio min %.2f median %.2f\n",
        c.peerMedianMs * 1e3, c.minRatio, c.medianRatio);

    std::vector<double> builds;
    for (int round = 0; round < 5; ++round) {
        const double t0 = bench::threadSeconds();
        DRef<GUIWidget> root = make(1, 0, 0, 240, 320);
        for (int32_t p = 0; p < 20; ++p) {
            DRef<GUIWidget> panel = root->addChild(make(2, 0, 0, 240, 240));
            for (int32_t i = 0; i < 24; ++i) {
                panel->addChild(make(3, 0, i * 10, 240, 10));
            }
        }
        builds.push_back((bench::threadSeconds() - t0) * 1e6);
        root->destroy();
    }
    std::printf("build and register a 501-widget tree: median %.0f us, min %.0f us\n", median(builds),
        *std::min_element(builds.begin(), builds.end()));
    GUIEngine::release();
    return 0;
}
