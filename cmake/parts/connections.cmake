# Connections and messaging: sockets with a send thread, the polled HTTP
# client, SMS over a spool folder. Their platform calls (sockets, poll,
# eventfd, inotify, the spool files) live in the platform library.

# Messages, the spool file layout and the message connection; the engine
# receives SMS through it and the connector opens "sms://" addresses with it.
basalt_library(basalt_messaging
  DIRS core/basalt/src/common/wireless/messaging core/basalt/src/win/wireless/messaging
  DEPS basalt_runtime)
basalt_tests(messaging_tests
  DIRS core/basalt/src/win/wireless/messaging
  DEPS basalt_messaging)

basalt_library(basalt_connections
  DIRS core/basalt/src/common/microedition/io core/basalt/src/win/microedition/io
  DEPS basalt_messaging)

basalt_tests(connection_tests
  DIRS core/basalt/src/common/microedition/io core/basalt/src/win/microedition/io
  DEPS basalt_connections
  LABELS threaded)
