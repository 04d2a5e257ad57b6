# Widget library: widgets, the engine, actions, drawables and
# widget fonts, the controls, and the adapters to the game library.
basalt_library(basalt_guilib
  DIRS projects/guilib
  DEPS gamelib basalt_gamelib_sound)

basalt_tests(guilib_tests DIRS projects/guilib DEPS basalt_guilib basalt_shell)
