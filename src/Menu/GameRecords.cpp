// The current player's records as far as the game object keeps them: the
// configuration record "cfg" and the per-player store names. The profile
// list, play statistics and score tables come with their own classes.
#include "src/Menu/Game.h"

#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/common/io/DByteArrayOutputStream.h"
#include "basalt/src/common/io/DDataInputStream.h"
#include "basalt/src/common/io/DDataOutputStream.h"
#include "basalt/src/win/microedition/rms/DRecordStore.h"

namespace {

constexpr int32_t kConfigBytes = 9;

bool isOrdinary(const DExceptionBase& e)
{
    return e.is(DExceptionBase::ORDINARY);
}

} // namespace

void Game::startRecords() {}

void Game::releaseRecords() {}

void Game::releaseScoreTables() {}

void Game::pollOnlineTable() {}

DRef<DString> Game::recordNameFor(const DRef<DString>& suffix)
{
    return DString::fromLiteral(u"empty\\") + suffix;
}

void Game::loadProfileData()
{
    loadConfig();
    level = 0;
    board = newBoard();
}

void Game::saveConfig()
{
    try {
        DRef<DByteArrayOutputStream> bytes = newRef<DByteArrayOutputStream>();
        DRef<DDataOutputStream> out = newRef<DDataOutputStream>(bytes);
        out->writeByte(sounds ? sounds->getSfxVolume() : 0);
        out->writeByte(sounds ? sounds->getMusicVolume() : 0);
        for (int32_t reached : levelReached) {
            out->writeByte(reached);
        }
        out->writeByte(pointerControlMode);
        DRef<DbyteArray> data = bytes->toByteArray();
        DRef<DRecordStore> store = DRecordStore::openRecordStore(recordNameFor(DString::fromLiteral(u"cfg")), true);
        if (store->getNumRecords() > 0) {
            store->setRecord(1, data, 0, data->length);
        } else {
            store->addRecord(data, 0, data->length);
        }
    } catch (DExceptionBase& e) {
        if (!isOrdinary(e)) {
            throw;
        }
    }
}

void Game::loadConfig()
{
    try {
        DRef<DRecordStore> store = DRecordStore::openRecordStore(recordNameFor(DString::fromLiteral(u"cfg")), false);
        if (store->getNumRecords() == 0) {
            return;
        }
        DRef<DbyteArray> data = store->getRecord(1);
        if (!data || data->length < kConfigBytes) {
            return;
        }
        DRef<DDataInputStream> in = newRef<DDataInputStream>(newRef<DByteArrayInputStream>(data));
        int32_t values[kConfigBytes];
        for (int32_t& v : values) {
            v = in->readByte();
        }
        sounds->setSfxVolume(values[0]);
        sounds->setMusicVolume(values[1]);
        for (int32_t m = 0; m < kModes; ++m) {
            levelReached[m] = values[2 + m];
        }
        pointerControlMode = values[8];
    } catch (DExceptionBase& e) {
        if (!isOrdinary(e)) {
            throw;
        }
    }
}
