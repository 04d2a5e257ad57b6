// Boost.URL's sources, built with the server as the library asks of a
// program that does not link its compiled form: one translation unit
// includes them all.
#include <boost/url/src.hpp>
