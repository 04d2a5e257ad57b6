#include "src/gamelib/MoreGames.h"

#include "basalt/src/common/io/DDataInputStream.h"
#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIGameLib.h"
#include "src/gamelib/DCallBack.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/LangInfo.h"

#include <algorithm>

namespace {

constexpr int32_t kUtf8 = 2;
// Fill and border of the focused row's highlight.
constexpr int32_t kHighlightFill = 0xE6D2A5;
constexpr int32_t kHighlightBorder = 0x186900;
// Centre and middle, for both anchors of a new panel.
constexpr int32_t kCentred = GUI_ANCHOR_CENTER | GUI_ANCHOR_MIDDLE;
// A row sends this event when its activated bit becomes set.
constexpr int32_t kActivatedEvent = GUI_EVENT_STATE_SET + 3;

DRef<MoreGames>& instanceHolder()
{
    static DRef<MoreGames> instance;
    return instance;
}

DRef<DString> literal(const char16_t* text)
{
    return DString::fromLiteral(text);
}

// The catalogue is optional: a damaged table of it is named once, and the
// game plays on without what it holds.
void nameDamage(const std::u16string& damage, std::u16string_view what)
{
    if (!damage.empty()) {
        GameLib::reportDataFault(damage, u"the game plays on without the further games' " + std::u16string(what));
    }
}

}  // namespace

DRef<MoreGames> MoreGames::getInstance()
{
    DRef<MoreGames>& instance = instanceHolder();
    if (!instance) {
        instance = new MoreGames();
        instance->language = LangInfo::currentId();
        instance->load();
        addLanguageListener(newRef<DCallBack>(&MoreGames::languageChanged, 0));
    }
    return instance;
}

void MoreGames::release()
{
    instanceHolder().release();
}

void MoreGames::languageChanged(intptr_t)
{
    // A listener outlives a released catalogue; that one has nothing to reload.
    if (DRef<MoreGames> instance = instanceHolder()) {
        instance->setLanguage(LangInfo::currentId());
    }
}

void MoreGames::load()
{
    if (!ids) {
        DRef<DVector> list(new DVector());
        // Without a list the catalogue is empty rather than failing its screen.
        if (DRef<DInputStream> stream = GameLib::openResource(literal(u"moregames/moregames.txt"))) {
            DRef<DDataInputStream> in(new DDataInputStream(stream));
            const DRef<DString> own
                = GameLib::instance ? GameLib::instance->getAppProperty(literal(u"app.name")) : DRef<DString>();
            for (DRef<DString> line = StringManager::readLine(in, kUtf8); line;
                 line = StringManager::readLine(in, kUtf8)) {
                // The game never lists itself.
                if (!own || !line->equals(own)) {
                    list->addElement(line);
                }
            }
            in->close();
        }
        ids = list;
    }
    if (!descriptions) {
        descriptions = new StringManager();
    }
    if (!urls) {
        urls = new StringManager();
        nameDamage(urls->loadWhole(literal(u"moregames/url.txt"), kUtf8), u"addresses");
    }
    if (!icons) {
        icons = new DObjectArray(getCount());
    }
    for (int32_t i = 0; i < icons->length; ++i) {
        if (!icons->at(i)) {
            icons->at(i) = GameLib::loadImage(u"moregames/" + getId(i), false).get();
        }
    }
    if (language) {
        nameDamage(descriptions->loadWhole(u"moregames/desc/" + language + u".txt", kUtf8), u"descriptions");
    }
}

void MoreGames::setLanguage(DRef<DString> code)
{
    if (language && code->equalsIgnoreCase(language)) {
        return;
    }
    language = code->toLowerCase();
    load();
}

int32_t MoreGames::getCount()
{
    return ids ? ids->size() : 0;
}

DRef<DString> MoreGames::getId(int32_t index)
{
    return DRef<DString>(static_cast<DString*>(ids->elementAt(index)));
}

DRef<DString> MoreGames::getUrl(int32_t index)
{
    return urls->getValue(getId(index));
}

DRef<DImage> MoreGames::getIcon(int32_t index)
{
    return DRef<DImage>(static_cast<DImage*>(icons->at(index).get()));
}

void MoreGames::setUpText(const DRef<GUIText>& text, int32_t index, const DRef<GUIBitmapFont>& font, int32_t gap)
{
    text->setTextKey(getId(index));
    text->setStringManager(descriptions->setUpperCaseValues(true));
    text->defaultAlignment = GUIText::ALIGN_JUSTIFY | GUIText::ALIGN_TOP;
    text->setImageFont(font);
    text->lineSpacing = gap;
    // A missing icon leaves an empty place rather than the token's name.
    DRef<DImage> icon = getIcon(index);
    text->setToken(
        literal(u"%ICON%"), icon ? DRef<DObject>(new GUIAnimation(icon)) : DRef<DObject>(new GUIAnimation(-1, -1)));
}

DRef<GUIWidget> MoreGames::createScreen(
    DRef<ImageFont> font, int32_t actionCode, DRef<GUIAnimation>& highlight, int32_t soundId, DRef<GUIWidget>& panel)
{
    if (!font || actionCode < 0) {
        return nullptr;
    }
    // The rows are laid out for the screen the widgets are.
    DRef<GUIEngine> engine = GUIEngine::getInstance();
    const int32_t width = engine->screenWidth();
    const int32_t height = engine->screenHeight();
    const int32_t gap = height / 100;
    if (!panel) {
        panel = new GUIWidget(-1);
        panel->setSize(width - width / 16, 6 * height / 8);
        panel->setAnchors(kCentred);
    }
    panel->bindAction(GUI_EVENT_DOWN, GUI_ACTION_FOCUS_NEXT, 0, nullptr, nullptr);
    DRef<GUIAction> up = panel->bindAction(GUI_EVENT_UP, GUI_ACTION_FOCUS_PREVIOUS, 0, nullptr, nullptr);
    if (soundId >= 0) {
        up->soundId = soundId;
        up->soundListener.release();
        up->loop = false;
    }

    DRef<MoreGames> games = getInstance();
    const int32_t count = games->getCount();
    DRef<DImage> firstIcon = count > 0 ? games->getIcon(0) : DRef<DImage>();
    panel->insetLeft = 0;
    panel->insetTop = firstIcon ? firstIcon->getHeight() >> 2 : 0;
    if (!highlight) {
        highlight = new GUIAnimation(kHighlightFill, kHighlightBorder);
    }

    const DRef<GUIBitmapFont> rowFont(new GUIImageFontAdapter(font));
    for (int32_t j = 0; j < count; ++j) {
        DRef<GUIWidget> row(new GUIWidget(-1));
        // A drag over a row scrolls the panel.
        row->ignoresDrag = true;
        row->addRect(GUI_SLOT_INTERIOR, -1, -1, 0, 0);
        row->addAnimation(GUI_SLOT_INTERIOR, highlight, GUI_STATE_FOCUSED, GUI_STATE_FOCUSED);
        row->focusOrder = j;
        row->setTextKey(games->getId(j));
        games->setUpText(row->getText(), j, rowFont, gap);
        row->bindChainedAction(
            GUI_EVENT_CLICK, GUI_ACTION_SET_STATE, GUI_STATE_FOCUSED | GUI_STATE_ACTIVATED, nullptr, nullptr);
        row->bindChainedAction(GUI_EVENT_FIRE, GUI_ACTION_SET_STATE, GUI_STATE_ACTIVATED, nullptr, nullptr);
        if (DRef<DString> url = games->getUrl(j)) {
            row->bindChainedAction(kActivatedEvent, actionCode, 0, url, nullptr);
        }
        panel->addChild(row);
    }

    fitRows(panel);
    panel->bindChainedAction(GUI_EVENT_DRAG, GUI_ACTION_DRAG_SCROLL, 0, nullptr, nullptr);
    panel->acceptsDrag = true;
    panel->focusFirstChild();
    return panel;
}

void MoreGames::fitRows(const DRef<GUIWidget>& panel)
{
    const int32_t gap = GUIEngine::getInstance()->screenHeight() / 100;
    const int32_t panelWidth = panel->getBounds().width;
    const int32_t rows = panel->getChildren(0)->size();
    int32_t tallest = 0;
    for (int32_t j = 0; j < rows; ++j) {
        tallest = std::max(tallest, panel->childAt(0, j)->getText()->heightForWidth(panelWidth - 6));
    }
    // A row's client is 6 px lower than the row and the text's height ends
    // in one gap of line spacing: with a gap under 3 px (screens under 300 px
    // high) the gap alone would leave the last line cut.
    const int32_t rowHeight = tallest + std::max(gap, 6 - gap);
    for (int32_t j = 0; j < rows; ++j) {
        GUIWidget* row = panel->childAt(0, j);
        row->setSize(panelWidth, rowHeight);
        row->setClientRect(3, 3, panelWidth - 6, rowHeight - 6, false);
        row->setPosition(0, j * rowHeight);
    }
}
