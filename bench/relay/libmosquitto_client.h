#pragma once

#include <string>
#include <unordered_set>

struct mosquitto;
struct mosquitto_message;

// The relay request loop written directly on libmosquitto, for comparison with
// CloudLink: one TLS connection, answers matched by correlation id. Runs the
// library's network loop on the calling thread (no thread of its own).
class LibmosquittoClient {
public:
    LibmosquittoClient();
    ~LibmosquittoClient();
    LibmosquittoClient(const LibmosquittoClient &) = delete;
    LibmosquittoClient &operator=(const LibmosquittoClient &) = delete;

    // Connects over TLS, trusting only the certificate in caFile, and subscribes to
    // the identity's answer topic; true once the SUBACK is in.
    bool open(const std::string &host, int port, const std::string &caFile,
              const std::string &cloudId, int timeoutMs);
    // Publishes one command and waits for its answer; false on timeout.
    bool ask(const std::string &command, int timeoutMs);
    // Publishes count commands at once and waits for all; returns how many were matched.
    int askAll(const std::string &command, int count, int timeoutMs);
    void close();

private:
    void _publish(const std::string &command);
    bool _loopUntil(int timeoutMs, bool (*done)(const LibmosquittoClient &));

    static void _onConnect(mosquitto *, void *self, int rc);
    static void _onSubscribe(mosquitto *, void *self, int, int, const int *);
    static void _onMessage(mosquitto *, void *self, const mosquitto_message *message);

    mosquitto *_mosq = nullptr;
    std::string _commandTopic;
    std::string _answerTopic;
    bool _connackOk = false;
    bool _subscribed = false;
    bool _failed = false;
    long long _seq = 0;
    std::unordered_set<std::string> _pending;
    int _matched = 0;
};
