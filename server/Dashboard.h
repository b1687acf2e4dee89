#pragma once
// The operator's side, HTTP on its own port (127.0.0.1 by default):
//
//   GET /            the dashboard page (server/dashboard/, copied beside the program at build time)
//   GET /healthz     200 once the store answers, 503 when it does not
//   GET /metrics     Prometheus text: connections, messages by kind, refusals by reason, store latency
//   GET /api/report  players and sessions per day, plays and wins, losses over each song, ads,
//                    refusals, the settings and the live counters      } with "Authorization:
//   PUT /api/settings {"switches":{...},"remoteConfig":{...}}: stored,   } Bearer <operatorToken>"
//                    then sent to the connected clients at once          }
#include <filesystem>
#include <memory>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include "server/Hub.h"

namespace server {

class Dashboard {
public:
    Dashboard(Hub& hub, const boost::asio::ip::tcp::endpoint& endpoint, boost::asio::ssl::context* tls,
              std::filesystem::path files);
    ~Dashboard();
    unsigned short port() const;
    void Stop();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The Prometheus text form of the counters and the store's timings.
std::string MetricsText(Hub& hub);

}  // namespace server
