// fuzz-libs: basalt_runtime
// Record-store names on arbitrary text: the key path either raises or names a
// key below the application's own, and a store made under that name can be
// written, read back and removed again.
#include "basalt/src/common/lang/DExceptionBase.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/win/lang/EngineHooks.h"
#include "basalt/src/win/microedition/rms/DRecordStore.h"
#include "platform/Debug.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        platform::swapDebugSink([](std::u16string_view) {});
        // A registry of the fuzzer's own, never the user's.
        const auto file = std::filesystem::temp_directory_path() / "basalt-fuzz-record-store" / "registry.db";
        std::filesystem::remove_all(file.parent_path());
        setenv("BASALT_REGISTRY_DB", file.c_str(), 1);
        engineHooks().applicationName = u"Varno";
        return true;
    }();
    (void)ready;
    if (size > 512) {
        return 0;
    }
    std::u16string units;
    for (size_t i = 0; i + 1 < size; i += 2) {
        units += char16_t(data[i] | data[i + 1] << 8);
    }
    DRef<DString> name = DString::fromUnits(units.data(), int32_t(units.size()));
    DRef<DString> path;
    try {
        path = recordStoreKeyPath(name);
    } catch (DExceptionBase&) {
        return 0;
    }
    const std::u16string_view prefix = u"Software\\Quorvane\\Varno\\";
    if (path->view().substr(0, prefix.size()) != prefix || path->view().size() <= prefix.size()) {
        __builtin_trap();
    }
    try {
        DRef<DRecordStore> store = DRecordStore::openRecordStore(name, true);
        DRef<DbyteArray> bytes(new DbyteArray(1));
        bytes->bytes()[0] = 7;
        const int32_t id = store->addRecord(bytes, 0, 1);
        if (store->getRecord(id)->bytes()[0] != 7) {
            __builtin_trap();
        }
        store->closeRecordStore();
        DRecordStore::deleteRecordStore(name);
    } catch (DExceptionBase&) {
    }
    return 0;
}
