/*
 * Answers scrapes through a libmicrohttpd daemon with a single polling thread of its own. For each
 * request the library first calls uriReceived, whose copy of the target becomes the request's
 * context; access then checks path and method and has answer queue the reply, and completed frees
 * the copy. The Metrics object is shared with the threads that count into it and is only read
 * here, so it must outlive the daemon.
 */
#include "server/scores/MetricsServer.h"

#include "server/scores/Limits.h"

#include <microhttpd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace scores {

namespace {

MHD_Result answer(MHD_Connection* connection, unsigned status, const std::string& body, const char* type)
{
    // Copied, since the body is a temporary of the caller and the library may still be sending
    // after this returns.
    MHD_Response* response
        = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) {
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    if (status == MHD_HTTP_METHOD_NOT_ALLOWED) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    }
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    // Gives up only this function's reference; a queued response keeps its own until it is sent.
    MHD_destroy_response(response);
    return queued;
}

MHD_Result access(void* cls, MHD_Connection* connection, const char*, const char* method, const char*, const char*,
    size_t* uploadSize, void** requestContext)
{
    // The raw target, before percent-decoding, as on the public listener.
    const char* target = static_cast<const char*>(*requestContext);
    *uploadSize = 0;
    constexpr const char* kText = "text/plain; charset=utf-8";
    // The query is cut off first: "/metrics?x=1" matches, "/metrics/" does not. A copy that failed
    // in uriReceived is null and ends as a 404 too.
    if (!target || std::string_view(target, std::strcspn(target, "?")) != MetricsServer::kPath) {
        return answer(connection, MHD_HTTP_NOT_FOUND, "nothing is served here but /metrics\n", kText);
    }
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 && std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0) {
        return answer(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "the metrics are a GET request\n", kText);
    }
    return answer(connection, MHD_HTTP_OK, static_cast<const Metrics*>(cls)->render(), Metrics::kContentType);
}

void* uriReceived(void*, const char* uri, MHD_Connection*)
{
    return ::strdup(uri);
}

void completed(void*, MHD_Connection*, void** requestContext, MHD_RequestTerminationCode)
{
    std::free(*requestContext);
    *requestContext = nullptr;
}

// Scrapes come from a monitoring system or two.
constexpr unsigned kMetricsConnections = 16;

}  // namespace

MetricsServer::MetricsServer(int listenFd, const Metrics& metrics) : listenFd_(listenFd), metrics_(metrics)
{
}

MetricsServer::~MetricsServer()
{
    // Null unless start() succeeded.
    if (daemon_) {
        MHD_stop_daemon(daemon_);
    }
}

void MetricsServer::start()
{
    // The library takes whole seconds and reads 0 as no timeout, so a fraction is rounded up: 1500
    // ms would give 2.
    const auto idle = std::chrono::ceil<std::chrono::seconds>(kHeadTimeout).count();
    daemon_ = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, nullptr, nullptr, &access,
        const_cast<Metrics*>(&metrics_), MHD_OPTION_LISTEN_SOCKET, listenFd_, MHD_OPTION_CONNECTION_LIMIT,
        kMetricsConnections, MHD_OPTION_CONNECTION_TIMEOUT, unsigned(idle), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        kConnectionMemory, MHD_OPTION_URI_LOG_CALLBACK, &uriReceived, nullptr, MHD_OPTION_NOTIFY_COMPLETED, &completed,
        nullptr, MHD_OPTION_END);
    if (!daemon_) {
        throw std::runtime_error("the metrics server cannot start on its socket");
    }
}

}  // namespace scores
