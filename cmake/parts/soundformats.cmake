# Sound formats: WAV, Ogg Vorbis, Ogg Speex and MOD sources and decoders.
basalt_library(basalt_soundformats
  DIRS core/basalt/src/sound/formats
  DEPS)
basalt_tests(soundformats_tests DIRS core/basalt/src/sound/formats DEPS basalt_soundformats)
