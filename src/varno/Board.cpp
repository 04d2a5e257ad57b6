#include "src/varno/Board.h"

#include "src/varno/BoardHost.h"
#include "src/varno/BoardPainter.h"
#include "src/varno/FireBug.h"
#include "src/varno/VarnoModules.h"
#include "src/varno/GameModes.h"

#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/microedition/rms/DRecordStore.h"
#include "basalt/src/win/microedition/rms/DamagedRecords.h"
#include "platform/Debug.h"

#include <cstdio>

CBoard::CBoard(BoardHost* host, const BoardMetrics& metrics, DRef<DRandom> shared)
    : host_(host), metrics_(metrics), random_(newRef<DRandom>()), shared_(std::move(shared)), popups_(newRef<DQueue>())
{
    rules.init(host_, random_.get(), shared_.get(), popups_.get(), &metrics_);
}

CBoard::~CBoard() = default;

void CBoard::setArt(BoardArt* art)
{
    painter_ = art ? std::make_unique<BoardPainter>(*this, *art) : nullptr;
}

void CBoard::paint(DGraphics& g)
{
    if (painter_) {
        painter_->paint(g);
    }
}

void CBoard::loadLevel(int32_t level, int32_t mode, int32_t scene, int32_t hero)
{
    if (!gamemodes::known(mode)) {
        throwException<DArrayIndexOutOfBoundsException>(varnomodule::Board, 69);
    }
    DRef<DString> name = DInteger::toString(level) + u".bin";
    DRef<DInputStream> in = host_->openResource(name);
    if (!in) {
        throwFormatted<DIOException>(
            varnomodule::Board, __LINE__, u"game data: the level file %s is missing from game.dat", name->chars());
    }
    LevelData data;
    try {
        data = levelfile::readLevel(in);
    } catch (DExceptionBase& e) {
        if (e.is<DIOException>() && !e.getMessage().empty()) {
            host_->endOnDamagedData(
                u"the level file " + std::u16string(name->view()) + u": " + std::u16string(e.getMessage()));
        }
        throw;
    }
    in->close();
    startLevel(data, mode, scene, hero);
}

void CBoard::startLevel(const LevelData& level, int32_t mode, int32_t scene, int32_t hero)
{
    rules.loadLevel(level, mode, scene, hero);
    updateDecorations();
}

void CBoard::update()
{
    if (decorations_) {
        for (int32_t i = 0; i < decorations_->size(); ++i) {
            static_cast<CFireBug*>(decorations_->elementAt(i))->update();
        }
    }
    rules.update();
}

bool CBoard::load(int32_t mode)
{
    if (!gamemodes::known(mode)) {
        return false;
    }
    bool applied = false;
    bool reading = false;
    const DRef<DString> store = host_->recordName(savedGameName(mode));
    const bool ran = ordinary([&] {
        // A store that cannot be opened at all holds no saved game to name:
        // its open failed in the registry, whose cause the saves that store
        // nothing already name.
        const DRef<DRecordStore> opened = DRecordStore::openIfExists(store);
        reading = true;
        DRef<DbyteArray> data = opened && opened->getNumRecords() > 0 ? opened->getRecord(1) : nullptr;
        reading = false;
        SavedGameData saved;
        if (!data) {
            return;
        }
        if (!levelfile::parseSavedGame(data->bytes(), size_t(data->size()), mode, saved)) {
            // A record whose bytes do not read as a saved game (the store
            // itself opened fine) counts as none; the player is told why the
            // game did not go on, and the bytes are kept.
            recordio::keepDamaged(store, {data}, {"a damaged saved game", "it counts as none"});
            return;
        }
        // The upgrades set the level's time limit; the purse is read again
        // after the restore, which pays a decided level's reward once more.
        rules.score.loadMoney();
        applied = true;
        rules.restore(saved);
        rules.score.loadMoney();
        updateDecorations();
    });
    if (!ran && reading) {
        // A store with records whose first one does not read (removed, or a
        // read the registry refused) counts as none all the same, and says so.
        std::fprintf(stderr, "record store \"%s\" holds a saved game that does not read; it counts as none\n",
            platform::utf16ToUtf8(store->view()).c_str());
    }
    return applied;
}

void CBoard::updateDecorations()
{
    if (rules.scene != 3) {
        decorations_ = nullptr;
        return;
    }
    if (!decorations_) {
        decorations_ = DVector::withCapacity(kDecorations);
        for (int32_t i = 0; i < kDecorations; ++i) {
            decorations_->addElement(newRef<CFireBug>(shared_, metrics_.screenW, metrics_.screenH));
        }
    }
}
