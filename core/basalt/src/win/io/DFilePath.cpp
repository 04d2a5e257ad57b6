/*
 * Turns names with '\' separators into native paths below the program's folder or the installed
 * data folder. Both resolvers pass the name through relativePath, which refuses or cleans it,
 * before a folder is put in front. They expect a name that normalise has already treated, because
 * '\' is the one separator the segment check splits at.
 */
#include "basalt/src/win/io/DFilePath.h"

#include "basalt/src/common/lang/DString.h"
#include "platform/File.h"
#include "platform/System.h"

#include <string_view>

namespace dfilepath {

DRef<DString> normalise(const DRef<DString>& name)
{
    return name->replace(u'/', u'\\');
}

namespace {

// The name below a folder as a native relative path; nothing when it could
// leave the folder or holds a unit 0.
std::optional<std::string> relativePath(const DRef<DString>& normalised)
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
        // Empty segments are dropped, so "\a\\b\" becomes "a/b" and a leading separator cannot
        // make the path absolute.
        if (!segment.empty()) {
            if (!relative.empty()) {
                relative += u'/';
            }
            relative += segment;
        }
        start = end + 1;
    }
    // Tested before the conversion, because a zero would end the path early wherever it is passed
    // on as a C string.
    if (relative.find(u'\0') != std::u16string::npos) {
        return std::nullopt;
    }
    return platform::pathFromUtf16(relative);
}

std::string below(std::string folder, const std::string& relative)
{
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder + relative;
}

}  // namespace

std::optional<std::string> resolve(const DRef<DString>& normalised)
{
    std::optional<std::string> relative = relativePath(normalised);
    if (!relative) {
        return std::nullopt;
    }
    return below(platform::programFolder(), *relative);
}

std::optional<std::string> resolveRead(const DRef<DString>& normalised)
{
    std::optional<std::string> relative = relativePath(normalised);
    if (!relative) {
        return std::nullopt;
    }
    std::string beside = below(platform::programFolder(), *relative);
    // The program's folder is asked first, so a file there hides one of the same name in the data
    // folder.
    if (platform::file::exists(beside)) {
        return beside;
    }
    std::string installed = below(platform::installedDataFolder(), *relative);
    return platform::file::exists(installed) ? installed : beside;
}

}  // namespace dfilepath
