#pragma once

#include <QString>

#include <functional>
#include <utility>
#include <variant>

namespace velka::net {
struct ApiResponse;
}

namespace velka::services {

// Why an operation failed. Screens look at kind and status, never show message.
struct ServiceError {
    enum class Kind {
        Status,    // an answer with a status the operation does not accept
        Transport, // no complete answer: refused, dropped, truncated
        TimedOut,  // the operation's time limit passed
        Decoding,  // the body is not UTF-8 or not JSON
        Format,    // the JSON does not have the expected shape
    };

    Kind kind = Kind::Transport;
    QString message;
    int status = 0; // for Kind::Status

    static ServiceError statusError(int status, QString message) {
        return {Kind::Status, std::move(message), status};
    }
    static ServiceError decoding(QString message) { return {Kind::Decoding, std::move(message)}; }
    static ServiceError format(QString message) { return {Kind::Format, std::move(message)}; }
    static ServiceError timedOut() { return {Kind::TimedOut, QStringLiteral("Request timed out")}; }
    // For a response without an answer (transport failure or time-out).
    static ServiceError unanswered(const net::ApiResponse &response);
};

// The outcome of an asynchronous operation: its value or why it failed.
template <typename T> class ServiceResult {
public:
    ServiceResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    ServiceResult(ServiceError error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    const T &value() const & { return std::get<0>(state_); }
    T &value() & { return std::get<0>(state_); }
    T &&value() && { return std::get<0>(std::move(state_)); }

    // Only when !ok().
    const ServiceError &error() const { return std::get<1>(state_); }

private:
    std::variant<T, ServiceError> state_;
};

template <typename T> using ServiceCallback = std::function<void(ServiceResult<T>)>;

} // namespace velka::services
