// The shared screen builders over the default data: the answers a question
// queues, darkening an image, the shared darkened menu background, the open
// address message, the dressed modal screen and the vertical menu.
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/screens/ScreenQueue.h"

#include "projects/guilib/GUIModalScreen.h"
#include "src/Menu/builders/MenuBuilders.h"
#include "src/gamelib/MenuAnimations.h"

#include <vector>

namespace {

using namespace gametest;

// Pixels are given row by row and the height is the count divided by width, so the count must be a
// multiple of a nonzero width. The final true keeps the alpha of each pixel.
DRef<DImage> rgbImage(std::vector<int32_t> argb, int32_t width)
{
    DRef<DintArray> pixels = newRef<DintArray>(int32_t(argb.size()));
    std::copy(argb.begin(), argb.end(), pixels->data());
    return DImage::createRGBImage(pixels, width, int32_t(argb.size()) / width, true);
}

// The scan length equals the width, so rows follow each other without gaps and pixel (x, y) is at
// y * w + x.
std::vector<int32_t> pixelsOf(const DRef<DImage>& image)
{
    const int32_t w = image->getWidth(), h = image->getHeight();
    DRef<DintArray> pixels = newRef<DintArray>(w * h);
    image->getRGB(pixels, 0, w, 0, 0, w, h);
    return std::vector<int32_t>(pixels->data(), pixels->data() + w * h);
}

// Gives null both when the slot is empty and when it holds something other than a GUIAnimation.
// Callers compare the returned references to tell a shared image from a new one.
DRef<DImage> backgroundOf(const DRef<GUIWidget>& screen)
{
    DRef<GUIAnimation> a = dynamicRefCast<GUIAnimation>(screen->findAnimation(GUI_SLOT_BACKGROUND, 0, 0));
    return a ? a->image : nullptr;
}

using ScreenBuildersTest = ScreenTest;

TEST_F(ScreenBuildersTest, QuestionAnswersByFireAndSoftKeys)
{
    const int32_t yes = ACTION_SOUND_YES, no = ACTION_SOUND_NO;
    DRef<GUIWidget> after = newRef<GUIModalScreen>(-1);
    DRef<GUIWidget> question = context().kit().createQuestion(u"ENABLE_SOUND", yes, no, after, nullptr);
    GUIEngine::getInstance()->pushScreen(question);
    // Pushing the screen queues actions of its own. They are dropped here so that queuedBy reports
    // just those of the event under test.
    dropQueuedActions();
    struct Case {
        int32_t event;
        std::vector<int32_t> queued;
        bool pushes;
    };
    // Fire first sends an event and then yields the same actions as the left soft key. The pop
    // comes before the push, so the question is gone when the next screen goes up; No pushes
    // nothing.
    const Case cases[] = {
        {GUI_EVENT_FIRE, {GUI_ACTION_SEND_EVENT, GUI_ACTION_POP_SCREEN, yes, GUI_ACTION_PUSH_SCREEN}, true},
        {GUI_EVENT_SOFT_LEFT, {GUI_ACTION_POP_SCREEN, yes, GUI_ACTION_PUSH_SCREEN}, true},
        {GUI_EVENT_SOFT_RIGHT, {GUI_ACTION_POP_SCREEN, no}, false},
    };
    for (const Case& c : cases) {
        DRef<DObject> pushed;
        EXPECT_EQ(c.queued, queuedBy(question, c.event, &pushed)) << c.event;
        EXPECT_EQ(c.pushes ? DRef<DObject>(after.get()) : DRef<DObject>(), pushed) << c.event;
    }
    // The labelled soft keys carry the ids the dispatcher looks for.
    DRef<GUIComposite> screen = dynamicRefCast<GUIComposite>(question);
    EXPECT_EQ(0, screen->getFirstPartWidget()->id);
    EXPECT_TRUE(screen->getFirstPartWidget()->getText()->key->equalsLiteral(u"YES"));
    EXPECT_EQ(1, screen->getSecondPartWidget()->id);
}

TEST_F(ScreenBuildersTest, MessageBoxFireWorksAsTheLeftSoftKey)
{
    DRef<GUIWidget> box
        = context().kit().createMessageBox(u"PROFILE_CREATED", u"OK", ACTION_PROFILES, u"BACK", ACTION_CALLBACK_ONLY);
    GUIEngine::getInstance()->pushScreen(box);
    dropQueuedActions();
    EXPECT_EQ(MenuBuilders::kMessageBox, box->id);
    // The leading send-event action shows that fire is passed on rather than bound to a second
    // copy of the answer. The pop then comes before the caller's action.
    EXPECT_EQ((std::vector<int32_t> {GUI_ACTION_SEND_EVENT, GUI_ACTION_POP_SCREEN, ACTION_PROFILES}),
        queuedBy(box, GUI_EVENT_FIRE));
    EXPECT_EQ(
        (std::vector<int32_t> {GUI_ACTION_POP_SCREEN, ACTION_CALLBACK_ONLY}), queuedBy(box, GUI_EVENT_SOFT_RIGHT));
}

TEST_F(ScreenBuildersTest, DarkeningMovesColoursAndLeavesTransparentPixels)
{
    const int32_t colour = int32_t(0xFFC86432);  // (200, 100, 50)
    DRef<DImage> source = rgbImage({colour, 0x00C86432, colour}, 3);
    // The reference is what the source itself reads back, not the literal 0x00C86432, so the test
    // doesn't depend on which colour an image keeps under zero alpha.
    const int32_t transparentRead = pixelsOf(source)[1];
    struct Case {
        int32_t level;
        int32_t expected;
    };
    // The results fit channels rounded down. At -150 the factor is (255 - 150) / 256, so 200 gives
    // 21000 / 256 = 82. At 128 a channel goes half way to 255, so 200 gives 227.5 and is kept as
    // 227.
    const Case cases[] = {
        {-150, int32_t(0xFF522914)},  // (82, 41, 20)
        {0, int32_t(0xFFC76331)},  // 255/256 of each channel
        {128, int32_t(0xFFE3B198)},  // half way to white
    };
    for (const Case& c : cases) {
        std::vector<int32_t> out = pixelsOf(context().kit().createDarkenedImage(source, c.level, 0, 0, 3, 1));
        ASSERT_EQ(3u, out.size());
        EXPECT_EQ(c.expected, out[0]) << c.level;
        EXPECT_EQ(transparentRead, out[1]) << c.level;
    }
    // A region running past the image is clipped; one starting outside it raises.
    DRef<DImage> clipped = context().kit().createDarkenedImage(source, -150, 1, 0, 10, 10);
    // The source is 3 by 1, so a region starting at x = 1 has 2 columns and 1 row left of the 10
    // by 10 asked for.
    EXPECT_EQ(2, clipped->getWidth());
    EXPECT_EQ(1, clipped->getHeight());
    // Each start is wrong in one coordinate only, by the smallest step: 3 and 1 are the first
    // column and row past the image, -1 the last before it.
    for (auto [x, y] : {std::pair {3, 0}, std::pair {-1, 0}, std::pair {0, 1}, std::pair {0, -1}}) {
        try {
            context().kit().createDarkenedImage(source, -150, x, y, 1, 1);
            ADD_FAILURE() << x << "," << y << " was accepted";
        } catch (DExceptionBase& e) {
            // Catching the base type lets an exception of the wrong kind be reported with its
            // coordinates while the remaining starts are still tried.
            EXPECT_TRUE(e.is<DIllegalArgumentException>()) << x << "," << y;
        }
    }
}

TEST_F(ScreenBuildersTest, OverlaysShareOneDarkenedMenuBackground)
{
    ScreenContext& g = context();
    DRef<GUIWidget> first = g.kit().createOverlayScreen(nullptr, u"BACK", nullptr, nullptr, 9, false);
    DRef<GUIWidget> second = g.kit().createOverlayScreen(u"DOWN", u"BACK", nullptr, nullptr, 9, false);
    ASSERT_TRUE(backgroundOf(first));
    // This compares references, not pixels: both overlays must hold the same image object although
    // their left labels differ.
    EXPECT_EQ(backgroundOf(first), backgroundOf(second));
    EXPECT_EQ(g.kit().overlayBackground(), backgroundOf(first));
    EXPECT_EQ(kWidth, backgroundOf(first)->getWidth());
    EXPECT_EQ(kHeight, backgroundOf(first)->getHeight());
    // A caller's image is darkened anew each time; one smaller than the
    // screen is darkened as far as it reaches.
    DRef<DImage> small = DImage::createMutableImage(100, 80);
    DRef<DImage> a = backgroundOf(g.kit().createOverlayScreen(nullptr, nullptr, nullptr, small, -1, false));
    DRef<DImage> b = backgroundOf(g.kit().createOverlayScreen(nullptr, nullptr, nullptr, small, -1, false));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(100, a->getWidth());
    EXPECT_EQ(80, a->getHeight());
    // Overlays built from a caller's image must not replace the shared background, so it is
    // compared again after both were made.
    EXPECT_EQ(g.kit().overlayBackground(), backgroundOf(first));
}

TEST_F(ScreenBuildersTest, ModalScreenTitleLabelsAndBackground)
{
    ScreenContext& g = context();
    DRef<GUIWidget> bare = g.kit().createModalScreen(nullptr, nullptr, nullptr, nullptr, -1, true);
    DRef<GUIWidget> full = g.kit().createModalScreen(u"OK", u"BACK", nullptr, nullptr, 9, false);
    // Content children beyond the two soft keys are the title.
    EXPECT_EQ(2, bare->getChildren(0)->size() + bare->getChildren(2)->size());
    EXPECT_EQ(3, full->getChildren(0)->size() + full->getChildren(2)->size());
    EXPECT_FALSE(backgroundOf(bare));
    EXPECT_EQ(g.kit().menuBackground(), backgroundOf(full));
    // An unlabelled button shows nothing but still answers a tap.
    DRef<GUIWidget> left = dynamicRefCast<GUIComposite>(bare)->getFirstPartWidget();
    EXPECT_EQ(-1, left->id);
    EXPECT_FALSE(left->findAnimation(GUI_SLOT_BACKGROUND, 0, 0));
    EXPECT_TRUE(left->getAction(GUI_EVENT_CLICK));
    // The left soft key acts as fire on the focused widget.
    DRef<GUIAction> softLeft = full->getAction(GUI_EVENT_SOFT_LEFT);
    ASSERT_TRUE(softLeft);
    EXPECT_EQ(GUI_ACTION_SEND_EVENT_TO_SCREEN, softLeft->type);
    EXPECT_EQ(GUI_EVENT_FIRE, softLeft->parameter);
}

TEST_F(ScreenBuildersTest, OpenAddressShowsItInCapitalsWithoutThePlainScheme)
{
    struct Case {
        const char16_t* address;
        const char16_t* shown;
    };
    // The plain scheme is removed whatever its letter case, while https stays. The escape &lt;
    // remains in lower case, so escaping has to come after the change to capitals, which would
    // otherwise give &LT;.
    const Case cases[] = {
        {u"http://Example.org/a", u"EXAMPLE.ORG/A"},
        {u"HtTp://x.org", u"X.ORG"},
        {u"https://x.org", u"HTTPS://X.ORG"},
        {u"x.org/?a=1<b", u"X.ORG/?A=1&lt;B"},
    };
    for (const Case& c : cases) {
        DRef<GUIWidget> box = context().kit().showOpenUrlMessage(str(c.address));
        DRef<GUIText> text = dynamicRefCast<GUIComposite>(box)->getThirdPartWidget()->getText();
        // The address travels as a token beside the message key, so the test reads it from the
        // token and not from the finished text.
        DRef<DString> url = dynamicRefCast<DString>(text->getToken(str(u"%URL%")));
        ASSERT_TRUE(url);
        EXPECT_TRUE(url->equalsLiteral(c.shown)) << std::string(url->view().begin(), url->view().end());
        EXPECT_TRUE(text->key->equalsLiteral(u"OPEN_URL_MESSAGE"));
    }
}

TEST_F(ScreenBuildersTest, MenuScreenRowsRunTheCallersActions)
{
    ScreenContext& g = context();
    // Actions pair with the label keys by index. The rows must carry these very objects, which the
    // reference comparison below checks.
    std::vector<DRef<GUIAction>> actions = {
        newRef<GUIAction>(ACTION_PROFILES, 0, nullptr, nullptr), newRef<GUIAction>(ACTION_EXIT, 0, nullptr, nullptr)};
    DRef<GUIWidget> screen = g.kit().createMenuScreen({u"HELPBUTTON_1", u"HELPBUTTON_2"}, actions);
    GUIEngine::getInstance()->pushScreen(screen);
    dropQueuedActions();
    const int32_t rowHeight = g.kit().menuAnimationHeight(kMenuRow);
    DRef<GUIWidget> panel;
    // The panel is recognised by having exactly two children, one for each row, so a menu of
    // another length needs another number here. If several children matched, the last would be
    // taken.
    for (int32_t i = 0; i < screen->getChildren(0)->size(); ++i) {
        if (screen->childAt(0, i)->getChildren(0)->size() == 2) {
            panel = DRef<GUIWidget>(screen->childAt(0, i));
        }
    }
    ASSERT_TRUE(panel);
    // Two rows make a panel three row heights tall. The rows start at 0 and at rowHeight, which
    // leaves one row height below them.
    EXPECT_EQ(3 * rowHeight, panel->getBounds().height);
    for (int32_t i = 0; i < 2; ++i) {
        GUIWidget* row = panel->childAt(0, i);
        EXPECT_EQ(i, row->focusOrder);
        EXPECT_EQ(actions[size_t(i)], row->getAction(GUI_EVENT_STATE_SET + 3));
        int32_t x, y;
        row->getPosition(x, y);
        EXPECT_EQ(i * rowHeight, y);
    }
    // The first row must have the focus as soon as the screen is pushed, without any key event.
    EXPECT_TRUE(panel->childAt(0, 0)->hasState(GUI_STATE_FOCUSED));
    // BACK pops the menu.
    EXPECT_EQ((std::vector<int32_t> {GUI_ACTION_POP_SCREEN}), queuedBy(screen, GUI_EVENT_SOFT_RIGHT));
}

}  // namespace
