/*
 * Serves archive lookups from a map of byte vectors, so no archive file has to be built. Every
 * query goes through one lookup that drops a single leading slash, and opening an entry copies its
 * bytes, so a stream already handed out keeps its content when the map changes later.
 */
#pragma once
// A data archive whose entries are byte vectors in memory, for fuzz targets
// and benchmarks that need mounted resources without building an archive file.
#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/common/lang/DString.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class MemoryArchive : public DArchive {
public:
    std::map<std::u16string, std::vector<uint8_t>> entries;

    // Store names without a leading slash: lookups strip one from the requested name but not from
    // the key. Each char is widened on its own, so names should be ASCII.
    void put(const std::string& name, std::vector<uint8_t> bytes)
    {
        entries[std::u16string(name.begin(), name.end())] = std::move(bytes);
    }
    DRef<DInputStream> openEntry(DRef<DString> name) override
    {
        const std::vector<uint8_t>* e = find(name);
        if (!e) {
            throwException<DIOException>("MemoryArchive", 1);
        }
        DRef<DbyteArray> a(new DbyteArray(static_cast<int32_t>(e->size())));
        // An empty vector may give a null data pointer, which memcpy must not get.
        if (!e->empty()) {
            std::memcpy(a->bytes(), e->data(), e->size());
        }
        return DRef<DInputStream>(new DByteArrayInputStream(a));
    }
    bool hasEntry(DRef<DString> name) override { return find(name) != nullptr; }
    // A missing entry gives -1, which keeps it apart from an empty one with size 0.
    int32_t getEntrySize(DRef<DString> name) override
    {
        const std::vector<uint8_t>* e = find(name);
        return e ? static_cast<int32_t>(e->size()) : -1;
    }
    void open(DRef<DInputStream>, DRef<DString>) override {}

private:
    const std::vector<uint8_t>* find(const DRef<DString>& name) const
    {
        std::u16string key(name->view());
        if (!key.empty() && key[0] == u'/') {
            key.erase(0, 1);
        }
        auto it = entries.find(key);
        return it == entries.end() ? nullptr : &it->second;
    }
};

}  // namespace testsupport
