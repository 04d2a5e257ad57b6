#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/common/microedition/media2/DManager.h"
#include "support/Raises.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(DManagerNoAudio, PlayersNeedAnAudioDevice)
{
    // An audio driver that does not exist: no device can open.
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    DRef<DInputStream> stream = newRef<DByteArrayInputStream>(newRef<DbyteArray>(8));
    testsupport::expectRaises<DMediaException>([&] { DManager::createStreamPlayer(stream, false); });
    EXPECT_EQ(DManager::device(), nullptr);
}
