#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/common/microedition/media2/DManager.h"
#include "support/Raises.h"

#include <gtest/gtest.h>

TEST(DManagerNoAudio, PlayersNeedAnAudioDevice)
{
    DRef<DInputStream> stream = newRef<DByteArrayInputStream>(newRef<DbyteArray>(8));
    testsupport::expectRaises<DMediaException>([&] { DManager::createStreamPlayer(stream, false); });
    EXPECT_EQ(DManager::device(), nullptr);
}
