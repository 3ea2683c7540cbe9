/*
 * Maps a response without an answer to TimedOut or Transport, so callers can tell the two apart by
 * kind.
 */
#include "services/service_result.h"

#include "net/api_client.h"

namespace velka::services {

ServiceError ServiceError::unanswered(const net::ApiResponse &response) {
    if (response.outcome == net::ApiResponse::Outcome::TimedOut)
        return timedOut();
    return {Kind::Transport, response.failureMessage({})};
}

} // namespace velka::services
