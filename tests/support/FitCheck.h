#pragma once
// The walk's fit check: at a step it reads the screens the frame showed as
// the widgets lay out and paint them, and the strings the game drew straight
// through its bitmap fonts, and lists every text that does not fit:
// - a widget's laid-out text wider than its box, or taller where the text
//   cannot be scrolled;
// - a formula (a bracketed group with an operator in it) broken over lines;
// - a text cut by a box around it that does not scroll, or by the screen's
//   edge (a soft-key label among them);
// - two texts of one screen drawn over each other or over its title
//   picture (unless a panel painted later covers the title), and the
//   picture of a widget of the decoration or overlay layer (a scroll arrow,
//   a soft key) over a text or the title;
// - a string drawn straight that leaves the screen or its clip, or lies over
//   another text.
// Each violation names the step, the widget and the text; one that recurs
// is listed once, with the number of steps that showed it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "projects/guilib/GUIComposite.h"
#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIText.h"
#include "projects/guilib/GUITextChunk.h"
#include "projects/guilib/GUIWidget.h"

namespace fitcheck {

// Whether a walk with texts that do not fit fails (else it only lists them).
// WALK_FIT=fail or WALK_FIT=report decides for one run.
constexpr bool kFailOnViolations = true;

inline bool failOnViolations()
{
    const char* chosen = std::getenv("WALK_FIT");
    if (chosen && std::string_view(chosen) == "report") {
        return false;
    }
    if (chosen && std::string_view(chosen) == "fail") {
        return true;
    }
    return kFailOnViolations;
}

struct Box {
    int32_t x = 0, y = 0, w = 0, h = 0;

    bool empty() const { return w <= 0 || h <= 0; }
    bool contains(const Box& b) const { return b.x >= x && b.y >= y && b.x + b.w <= x + w && b.y + b.h <= y + h; }
    bool operator==(const Box&) const = default;
};

inline Box meet(const Box& a, const Box& b)
{
    const int32_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int32_t x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

inline bool overlap(const Box& a, const Box& b)
{
    return !meet(a, b).empty();
}

inline std::string utf8(std::u16string_view s)
{
    return DString::fromView(s)->toPlatformText();
}

// Whether the widget has a background picture (chosen or not yet).
inline bool hasPicture(const GUIWidget* w)
{
    auto entries = w->animationEntries.find(GUI_SLOT_BACKGROUND);
    return w->getAnimation(GUI_SLOT_BACKGROUND) || (entries != w->animationEntries.end() && !entries->second.empty());
}

// The picture at a screen's top-left corner that shows its title: a
// picture-only child sized from its background that takes no presses.
inline bool isTitle(const GUIWidget* w)
{
    return w && w->sizeFromBackground && w->ignoresPress && !w->text && w->bounds.x == 0 && w->bounds.y == 0
        && w->layer == 0 && w->parent && !w->parent->parent && hasPicture(w);
}

// A string drawn through a bitmap font, in screen pixels, the clip it was
// drawn in and the field it belongs in (empty: none given). A fading string
// is an effect on its way out (a score rising from the board): it may pass
// over other texts.
struct Drawn {
    std::u16string text;
    Box box, clip;
    Box field = {};
    bool fading = false;
};

struct Violation {
    std::string step, widget, text, problem;
};

class FitCheck {
public:
    struct Entry {
        Violation first;
        int32_t steps = 1;
    };

    // Checks what the frame shows now: the widget engine's painted screens
    // when the frame painted them, and the strings drawn straight in it.
    void check(const std::string& step, const std::vector<Drawn>& drawn, bool widgetsShown)
    {
        step_ = step;
        items_.clear();
        words_.clear();
        DRef<GUIEngine> engine = GUIEngine::getInstance();
        screen_ = {0, 0, engine->screenWidth(), engine->screenHeight()};
        std::vector<DRef<GUIWidget>> screens;
        if (widgetsShown) {
            screens = GUIEngine::getInstance()->paintedScreens(false);
        }
        for (const DRef<GUIWidget>& s : screens) {
            const size_t firstItem = items_.size();
            covers_.clear();
            visit(s.get(), screen_, {{nullptr, screen_, false}}, s.get());
            for (int32_t i = 0; i < s->layers[2]->size(); ++i) {
                visit(s->childAt(2, i), screen_, {{nullptr, screen_, false}}, s.get());
            }
            overlaps(firstItem);
        }
        checkDrawn(drawn);
    }

    const std::vector<Entry>& entries() const { return entries_; }

    // One line per violation.
    std::string report() const
    {
        std::string out;
        for (const Entry& e : entries_) {
            out += e.first.step + ": " + e.first.widget + ": \"" + e.first.text + "\": " + e.first.problem;
            if (e.steps > 1) {
                out += " (" + std::to_string(e.steps) + " steps)";
            }
            out += "\n";
        }
        return out;
    }

private:
    // A box around a text that clips it; one that scrolls may cut a row at its edge.
    struct Cutter {
        GUIWidget* widget;
        Box box;
        bool scrolls;
    };
    // What shows on a screen: a text, the title picture, or the picture of a
    // widget of the decoration or overlay layer (a scroll arrow, a soft key).
    enum Kind { kText, kTitle, kFrame };
    struct Item {
        GUIWidget* widget;
        std::string name, text;
        std::vector<Box> boxes;
        Kind kind = kText;
        // The pictures painted before it (those of covers_ below this index).
        size_t paintedBefore = 0;
    };
    struct Word {
        std::u16string text;
        int32_t x, y;
    };

    // A violation, counted once per step; the key (by default the widget,
    // text and problem) tells which are the same.
    void add(const std::string& widget, const std::string& text, const std::string& problem, std::string key = "")
    {
        if (key.empty()) {
            key = widget + "\n" + text + "\n" + problem;
        }
        auto [it, added] = index_.emplace(key, entries_.size());
        if (added) {
            entries_.push_back({{step_, widget, text, problem}});
        } else if (seenAt_[key] != step_) {
            ++entries_[it->second].steps;
        }
        seenAt_[key] = step_;
    }

    static bool visible(const GUIWidget* w) { return ((w->state | w->pendingState) & GUI_STATE_VISIBLE) != 0; }

    // A box the player can scroll (by dragging; the focus moves with it):
    // what it cuts at its edges is scrolled into view.
    static bool scrolls(GUIWidget* w)
    {
        if (!w->getAction(GUI_EVENT_DRAG)) {
            return false;
        }
        const GUIRect e = w->getContentExtent();
        return (w->verticalScrolling && e.height > w->client.height)
            || (w->horizontalScrolling && e.width > w->client.width);
    }

    static std::string nameOf(GUIWidget* w, GUIWidget* screen)
    {
        if (auto* modal = dynamic_cast<GUIComposite*>(screen)) {
            if (w == modal->getFirstPartWidget().get()) {
                return "left soft key";
            }
            if (w == modal->getSecondPartWidget().get()) {
                return "right soft key";
            }
        }
        if (isTitle(w)) {
            return "title picture";
        }
        std::string name = "widget " + std::to_string(w->id);
        if (w->text && w->text->key) {
            name += " " + utf8(w->text->key->view());
        } else if (DRef<GUIAnimation> a = w->getAnimation(GUI_SLOT_BACKGROUND);
                   !w->text && a && a->kind == GUIAnimation::KIND_ANIMATION) {
            name += " (picture " + std::to_string(a->animationIndex) + ")";
        }
        for (GUIWidget* p = w->parent.get(); p; p = p->parent.get()) {
            name += p->parent ? " in " + std::to_string(p->id) : "";
        }
        return name;
    }

    // The word, drawable and block chunks of a laid-out text, in screen pixels.
    static void chunks(
        GUITextChunk* block, int32_t ox, int32_t oy, const GUIText& t, std::vector<std::pair<GUITextChunk*, Box>>& out)
    {
        for (const DRef<GUITextChunk>& c : block->children) {
            const int32_t x = ox + c->x, y = oy + c->y;
            if (c->type == GUITextChunk::BLOCK) {
                chunks(c.get(), x, y, t, out);
            } else if (c->type == GUITextChunk::WORD) {
                if (c->font) {
                    out.push_back({c.get(), {x, y, c->width, c->height - t.lineSpacing}});
                }
            } else if (c->isInline() || c->isFloat()) {
                out.push_back({c.get(), {x, y, c->width, c->height}});
            }
        }
    }

    void visit(GUIWidget* w, const Box& clip, std::vector<Cutter> cutters, GUIWidget* screen)
    {
        if (!visible(w)) {
            return;
        }
        w->getBounds();
        int32_t ox = 0, oy = 0;
        w->toScreen(ox, oy);
        const Box bounds {ox, oy, w->bounds.width, w->bounds.height};
        // Painting skips a widget wholly off the screen, and its children.
        if (ox > screen_.w || ox + bounds.w < 0 || oy > screen_.h || oy + bounds.h < 0) {
            return;
        }
        const Box client {ox + w->client.x, oy + w->client.y, w->client.width, w->client.height};
        // Text and content show only within the client less the insets.
        const GUIRect va = w->visibleArea();
        const Box area {ox + va.x, oy + va.y, va.width, va.height};
        const Box inner = meet(clip, area);
        if (isTitle(w) || (w->layer > 0 && hasPicture(w))) {
            const Box shown = meet(clip, bounds);
            if (!shown.empty()) {
                items_.push_back({w, nameOf(w, screen), "", {shown}, isTitle(w) ? kTitle : kFrame, covers_.size()});
            }
        }
        if (hasPicture(w) && !isTitle(w)) {
            covers_.push_back(meet(clip, bounds));
        }
        cutters.push_back({w, area, scrolls(w)});
        if (w->text && w->text->source) {
            checkText(w, client, inner, cutters, screen);
        }
        for (int32_t i = 0; i < w->layers[0]->size(); ++i) {
            visit(w->childAt(0, i), inner, cutters, screen);
        }
        cutters.pop_back();
        for (int32_t i = 0; i < w->layers[1]->size(); ++i) {
            visit(w->childAt(1, i), clip, cutters, screen);
        }
    }

    void checkText(
        GUIWidget* w, const Box& client, const Box& inner, const std::vector<Cutter>& cutters, GUIWidget* screen)
    {
        GUIText& t = *w->text;
        const GUIRect tr = w->textRect(client.x, client.y, client.w, client.h);
        const Box r {tr.x, tr.y, tr.width, tr.height};
        t.heightForWidth(r.w);
        if (!t.root || t.laidOutHeight == 0) {
            return;
        }
        std::vector<std::pair<GUITextChunk*, Box>> laid;
        const int32_t x0 = r.x - w->scrollX;
        chunks(t.root.get(), x0, t.verticalOffset(r.y - w->scrollY, r.h), t, laid);
        Item item {w, nameOf(w, screen), "", {}};
        for (const auto& [c, b] : laid) {
            if (c->type == GUITextChunk::WORD) {
                const std::u16string word(static_cast<DString*>(c->object.get())->view());
                item.text += (item.text.empty() ? "" : " ") + utf8(word);
                words_.push_back({word, b.x, b.y});
            }
        }
        if (item.text.size() > 90) {
            item.text = item.text.substr(0, 87) + "...";
        }
        // Wider: a chunk the lines could not hold within the box.
        int32_t widest = 0;
        std::string wideWord;
        for (const auto& [c, b] : laid) {
            const int32_t left = b.x - x0, right = left + b.w;
            const int32_t over = std::max(-left, right - r.w);
            if (over > 0 && b.w > widest) {
                widest = b.w;
                wideWord = c->type == GUITextChunk::WORD ? utf8(static_cast<DString*>(c->object.get())->view())
                                                         : "a picture";
            }
        }
        if (widest > 0) {
            add(item.name, item.text,
                "wider than its box: '" + wideWord + "' is " + std::to_string(widest) + " px, the box "
                    + std::to_string(r.w));
        }
        // Words of one line that run into each other (a right-aligned part
        // over a long left-aligned one): each is shown right after the one
        // before it in the text, with a gap between.
        const std::pair<GUITextChunk*, Box>* before = nullptr;
        for (const auto& chunk : laid) {
            if (chunk.first->type != GUITextChunk::WORD) {
                continue;
            }
            if (before && before->second.y == chunk.second.y && chunk.second.x < before->second.x + before->second.w + 1
                && before->second.x < chunk.second.x + chunk.second.w) {
                add(item.name, item.text,
                    "'" + utf8(static_cast<DString*>(before->first->object.get())->view()) + "' runs into '"
                        + utf8(static_cast<DString*>(chunk.first->object.get())->view()) + "'");
            }
            before = &chunk;
        }
        formulas(item, laid);
        // Taller: more lines than the box holds, where nothing scrolls them.
        const int32_t inkHeight = t.laidOutHeight - t.lineSpacing;
        const bool scrollable = w->verticalScrolling && w->getAction(GUI_EVENT_DRAG);
        if (inkHeight > r.h && !scrollable) {
            add(item.name, item.text,
                "taller than its box: " + std::to_string(inkHeight) + " px, the box " + std::to_string(r.h));
        }
        // Cut: a chunk within its own box that a box around it, or the
        // screen's edge, shows only in part.
        const Box shownIn = meet(inner, r);
        for (const auto& [c, b] : laid) {
            const Box own = meet(b, r);
            const Box shown = meet(own, shownIn);
            if (!shown.empty()) {
                item.boxes.push_back(shown);
            }
            if (own.empty() || shown.empty() || shown == own) {
                continue;
            }
            for (auto it = cutters.rbegin(); it != cutters.rend(); ++it) {
                if (it->box.contains(own)) {
                    continue;
                }
                if (!it->scrolls) {
                    add(item.name, item.text,
                        it->widget && it->widget->parent ? "cut by the box of " + nameOf(it->widget, screen)
                                                         : "cut by the screen's edge");
                }
                break;
            }
        }
        if (!item.boxes.empty()) {
            items_.push_back(std::move(item));
        }
    }

    // A formula shows on one line: from a word that opens a bracket to the
    // one that closes it, with an operator among them, all words lie on the
    // line of the first.
    void formulas(const Item& item, const std::vector<std::pair<GUITextChunk*, Box>>& laid)
    {
        std::u16string group;
        bool broken = false;
        int32_t line = 0;
        for (const auto& [c, b] : laid) {
            if (c->type != GUITextChunk::WORD) {
                continue;
            }
            const std::u16string_view word = static_cast<DString*>(c->object.get())->view();
            if (group.empty() && word.find(u'(') != std::u16string_view::npos) {
                line = b.y;
                broken = false;
            } else if (group.empty()) {
                continue;
            } else {
                group += u' ';
                broken = broken || b.y != line;
            }
            group += word;
            const size_t open = group.rfind(u'('), close = group.find(u')', open);
            if (close == std::u16string::npos) {
                continue;
            }
            const std::u16string_view inside = std::u16string_view(group).substr(open, close - open);
            if (broken && inside.find_first_of(u"+-*/=\u00d7") != std::u16string_view::npos) {
                add(item.name, item.text,
                    "the formula '" + utf8(group.substr(open, close + 1 - open)) + "' is broken over lines");
            }
            group.clear();
        }
    }

    // Texts of one screen over each other or under its title, and the
    // pictures of frame widgets over texts and the title, but those of the
    // frame widget itself and of its own parts.
    void overlaps(size_t firstItem)
    {
        // A title that a panel painted later covers wholly shows nothing.
        for (size_t i = firstItem; i < items_.size(); ++i) {
            Item& title = items_[i];
            if (title.kind == kTitle
                && std::any_of(covers_.begin() + std::ptrdiff_t(title.paintedBefore), covers_.end(),
                    [&](const Box& c) { return c.contains(title.boxes[0]); })) {
                title.boxes.clear();
            }
        }
        for (size_t i = firstItem; i < items_.size(); ++i) {
            for (size_t j = i + 1; j < items_.size(); ++j) {
                const Item* a = &items_[i];
                const Item* b = &items_[j];
                if (a->kind != kText && a->kind == b->kind) {
                    continue;
                }
                // The text, or the title under a frame, comes first.
                if (b->kind == kText || (a->kind == kFrame && b->kind == kTitle)) {
                    std::swap(a, b);
                }
                if (b->kind == kFrame && (under(a->widget, b->widget) || under(b->widget, a->widget))) {
                    continue;
                }
                if (!touches(a->boxes, b->boxes)) {
                    continue;
                }
                add(a->name, a->text,
                    b->kind == kText        ? "over the text of " + b->name + " \"" + b->text + "\""
                        : b->kind == kTitle ? "over the title picture"
                                            : "under the picture of " + b->name);
            }
        }
    }

    static bool under(GUIWidget* w, GUIWidget* ancestor)
    {
        for (; w; w = w->parent.get()) {
            if (w == ancestor) {
                return true;
            }
        }
        return false;
    }

    static bool touches(const std::vector<Box>& a, const std::vector<Box>& b)
    {
        for (const Box& p : a) {
            for (const Box& q : b) {
                if (overlap(p, q)) {
                    return true;
                }
            }
        }
        return false;
    }

    // The strings the game drew straight: those the widgets drew are known
    // by their words' places and are left out.
    void checkDrawn(const std::vector<Drawn>& drawn)
    {
        std::vector<const Drawn*> own;
        for (const Drawn& d : drawn) {
            const bool widget = std::any_of(words_.begin(), words_.end(),
                [&](const Word& w) { return w.x == d.box.x && w.y == d.box.y && w.text == d.text; });
            const bool again = std::any_of(
                own.begin(), own.end(), [&](const Drawn* o) { return o->box == d.box && o->text == d.text; });
            const bool blank = d.text.find_first_not_of(u' ') == std::u16string::npos;
            if (!widget && !again && !blank && !d.box.empty()) {
                own.push_back(&d);
            }
        }
        for (size_t i = 0; i < own.size(); ++i) {
            const Drawn& d = *own[i];
            const std::string name = "drawn text";
            const std::string text = utf8(d.text);
            const Box shown = meet(d.box, d.clip);
            if (!screen_.contains(d.box)) {
                add(name, text, "cut by the screen's edge");
            } else if (!shown.empty() && !(shown == d.box)) {
                add(name, text, "cut by its clip");
            }
            if (!d.field.empty() && !d.field.contains(d.box)) {
                const std::string field = std::to_string(d.field.w) + " x " + std::to_string(d.field.h) + " at "
                    + std::to_string(d.field.x) + "," + std::to_string(d.field.y);
                add(name, text,
                    "out of its field: " + std::to_string(d.box.w) + " x " + std::to_string(d.box.h) + " px at "
                        + std::to_string(d.box.x) + "," + std::to_string(d.box.y) + ", the field " + field,
                    "field " + field);
            }
            if (d.fading) {
                continue;
            }
            for (size_t j = i + 1; j < own.size(); ++j) {
                if (!own[j]->fading && overlap(shown, meet(own[j]->box, own[j]->clip))) {
                    add(name, text, "over the drawn text \"" + utf8(own[j]->text) + "\"");
                }
            }
            for (const Item& item : items_) {
                if (item.kind != kFrame && touches({shown}, item.boxes)) {
                    add(name, text,
                        item.kind == kTitle ? "over the title picture"
                                            : "over the text of " + item.name + " \"" + item.text + "\"");
                }
            }
        }
    }

    std::string step_;
    Box screen_;
    std::vector<Item> items_;
    // The boxes of the widgets with a background picture, in painting order.
    std::vector<Box> covers_;
    std::vector<Word> words_;
    std::vector<Entry> entries_;
    std::map<std::string, size_t> index_;
    std::map<std::string, std::string> seenAt_;
};

}  // namespace fitcheck
