/*
 * Searches the listed dialogs and plays one through a copy: turnPage counts the pages down in the
 * copy, so the list keeps the full count for listedPages.
 */
#include "src/Menu/game/HeroDialogs.h"

#include <cstddef>

int32_t HeroDialogs::find(int32_t level, bool before) const
{
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (records_[i].level == level && (records_[i].beforeLevel != 0) == before) {
            return int32_t(i);
        }
    }
    return -1;
}

bool HeroDialogs::choose(int32_t index)
{
    if (index < 0 || index >= count()) {
        return false;
    }
    current_ = records_[std::size_t(index)];
    return true;
}

int32_t HeroDialogs::listedPages() const
{
    const int32_t n = current_.index;
    // The record's index is used as its place in the list, so the two have to agree.
    return n >= 0 && n < count() ? records_[std::size_t(n)].pageCount : current_.pageCount;
}

void HeroDialogs::turnPage()
{
    current_.personFirst = !current_.personFirst;
    --current_.pageCount;
}
