/*
 * Speaks MQTT over one TLS connection and pairs each answer with its request through an id that
 * leads the payload. open() has to succeed before ask() or askAll(), as it creates the handle,
 * fixes the topics, connects and subscribes. Waiting for the broker goes through _loopUntil, which
 * runs the network loop; the static callbacks fire on that same thread and record their result in
 * flags, _pending and _matched, so no lock is needed.
 */
#include "libmosquitto_client.h"

#include <chrono>
#include <cstring>
#include <mosquitto.h>

namespace {

// Digits come out lowest first and go in front: 36 gives "0", then "1" before it, so "10". The
// do-while turns 0 into "0" instead of an empty string. A negative n would index outside the
// table.
std::string base36(long long n) {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    do {
        out.insert(out.begin(), digits[n % 36]);
        n /= 36;
    } while (n > 0);
    return out;
}

} // namespace

LibmosquittoClient::LibmosquittoClient() {
    mosquitto_lib_init();
}

LibmosquittoClient::~LibmosquittoClient() {
    close();
    mosquitto_lib_cleanup();
}

bool LibmosquittoClient::open(const std::string &host, int port, const std::string &caFile,
                              const std::string &cloudId, int timeoutMs) {
    close();
    _commandTopic = "qx7d/" + cloudId + "/cmd";
    _answerTopic = "qx7d/" + cloudId + "/rsp";
    // close() leaves these flags alone; a stale _connackOk would end the first wait below before
    // the new connection is accepted.
    _connackOk = _subscribed = _failed = false;
    _mosq = mosquitto_new(nullptr, true, this);
    if (!_mosq)
        return false;
    mosquitto_connect_callback_set(_mosq, &LibmosquittoClient::_onConnect);
    mosquitto_subscribe_callback_set(_mosq, &LibmosquittoClient::_onSubscribe);
    mosquitto_message_callback_set(_mosq, &LibmosquittoClient::_onMessage);
    // Small requests go out at once; with Nagle's algorithm on, a burst of them waits
    // for delayed acknowledgements and the comparison would favour CloudLink unfairly.
    mosquitto_int_option(_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    if (mosquitto_username_pw_set(_mosq, cloudId.c_str(), nullptr) != MOSQ_ERR_SUCCESS ||
        mosquitto_tls_set(_mosq, caFile.c_str(), nullptr, nullptr, nullptr, nullptr) !=
            MOSQ_ERR_SUCCESS ||
        mosquitto_connect(_mosq, host.c_str(), port, 60) != MOSQ_ERR_SUCCESS)
        return false;
    // mosquitto_connect returns before the broker has accepted the session; the CONNACK is only
    // handled inside the loop.
    if (!_loopUntil(timeoutMs, [](const LibmosquittoClient &c) { return c._connackOk; }))
        return false;
    if (mosquitto_subscribe(_mosq, nullptr, _answerTopic.c_str(), 0) != MOSQ_ERR_SUCCESS)
        return false;
    return _loopUntil(timeoutMs, [](const LibmosquittoClient &c) { return c._subscribed; });
}

void LibmosquittoClient::close() {
    if (!_mosq)
        return;
    mosquitto_disconnect(_mosq);
    mosquitto_loop(_mosq, 10, 1);
    mosquitto_destroy(_mosq);
    _mosq = nullptr;
    _pending.clear();
}

bool LibmosquittoClient::ask(const std::string &command, int timeoutMs) {
    return askAll(command, 1, timeoutMs) == 1;
}

int LibmosquittoClient::askAll(const std::string &command, int count, int timeoutMs) {
    // _matched keeps growing across calls, so the difference is what this call got.
    const int before = _matched;
    for (int i = 0; i < count; ++i)
        _publish(command);
    _loopUntil(timeoutMs, [](const LibmosquittoClient &c) { return c._pending.empty(); });
    // Forgets the ids that timed out, so a late answer cannot count towards a later call.
    _pending.clear();
    return _matched - before;
}

void LibmosquittoClient::_publish(const std::string &command) {
    const std::string id = "lm" + base36(_seq++);
    const std::string payload = id + '|' + command;
    _pending.insert(id);
    mosquitto_publish(_mosq, nullptr, _commandTopic.c_str(), int(payload.size()), payload.data(), 0,
                      false);
}

bool LibmosquittoClient::_loopUntil(int timeoutMs, bool (*done)(const LibmosquittoClient &)) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done(*this)) {
        // done is tested first, so an answer that arrives in the last pass still counts after the
        // deadline.
        if (_failed || Clock::now() >= deadline)
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The cast rounds down: with 0.4 ms left it gives 0, and without the 1 added the loop
        // would spin instead of waiting.
        if (mosquitto_loop(_mosq, int(left.count()) + 1, 1) != MOSQ_ERR_SUCCESS)
            _failed = true;
    }
    return true;
}

void LibmosquittoClient::_onConnect(mosquitto *, void *self, int rc) {
    auto *client = static_cast<LibmosquittoClient *>(self);
    client->_connackOk = rc == 0;
    // A refusal ends the wait in open() at once instead of at its timeout.
    client->_failed = rc != 0;
}

void LibmosquittoClient::_onSubscribe(mosquitto *, void *self, int, int, const int *) {
    static_cast<LibmosquittoClient *>(self)->_subscribed = true;
}

void LibmosquittoClient::_onMessage(mosquitto *, void *self, const mosquitto_message *message) {
    auto *client = static_cast<LibmosquittoClient *>(self);
    const char *payload = static_cast<const char *>(message->payload);
    // The payload is not null-terminated, so the search is bounded by its length; an empty one may
    // be a null pointer.
    const void *bar = payload ? std::memchr(payload, '|', size_t(message->payloadlen)) : nullptr;
    if (!bar)
        return;
    // erase returns 0 for an unknown or repeated id, so each request is counted at most once.
    if (client->_pending.erase(std::string(payload, static_cast<const char *>(bar))) > 0)
        ++client->_matched;
}
