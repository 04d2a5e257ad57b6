#include "basalt/src/win/io/DFilePath.h"

#include "basalt/src/common/lang/DString.h"
#include "platform/System.h"

#include <string_view>

namespace dfilepath {

DRef<DString> normalise(const DRef<DString>& name)
{
    return name->replace(u'/', u'\\');
}

std::optional<std::string> resolve(const DRef<DString>& normalised)
{
    std::u16string_view name = normalised->view();
    std::u16string relative;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find(u'\\', start);
        if (end == std::u16string_view::npos) {
            end = name.size();
        }
        std::u16string_view segment = name.substr(start, end - start);
        if (segment == u"..") {
            return std::nullopt;
        }
        if (!segment.empty()) {
            if (!relative.empty()) {
                relative += u'/';
            }
            relative += segment;
        }
        start = end + 1;
    }
    if (relative.find(u'\0') != std::u16string::npos) {
        return std::nullopt;
    }
    std::string folder = platform::programFolder();
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder + platform::pathFromUtf16(relative);
}

}  // namespace dfilepath
