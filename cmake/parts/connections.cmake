# Connections and messaging: sockets with a send thread, the polled HTTP
# client, SMS over a spool folder. Their platform calls (sockets, poll,
# eventfd, inotify, the spool files) live in the platform library.

# Message types and the spool file layout; the shell's DMessageConnection
# (its SMS hooks) builds on them.
basalt_library(basalt_messaging
  DIRS core/basalt/src/common/wireless/messaging
  DEPS basalt_runtime)
target_link_libraries(basalt_shell PUBLIC basalt_messaging)

basalt_library(basalt_connections
  DIRS core/basalt/src/common/microedition/io core/basalt/src/win/microedition/io
  DEPS basalt_shell)

basalt_tests(connection_tests
  DIRS core/basalt/src/common/microedition/io core/basalt/src/win/microedition/io
  DEPS basalt_connections
  LABELS threaded)
