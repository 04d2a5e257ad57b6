# Sound formats: WAV, Ogg Vorbis, Ogg Speex and MOD sources and decoders.
# Tremor stands in for the reference Vorbis decoder: the two export the same
# symbols, so nothing here may link the latter.
basalt_library(basalt_soundformats
  DIRS core/basalt/src/sound/formats
  DEPS PkgConfig::TREMOR PkgConfig::SPEEX PkgConfig::OGG)
basalt_tests(soundformats_tests DIRS core/basalt/src/sound/formats DEPS basalt_soundformats)
