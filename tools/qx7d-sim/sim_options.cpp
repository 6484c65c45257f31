#include "sim_options.h"

#include <QRegularExpression>
#include <functional>
#include <utility>

namespace {

struct OptionInfo {
    const char *name;
    const char *value; // nullptr: a flag
    const char *help;
};

// Every option, in the order --help lists them.
const OptionInfo optionInfos[] = {
    {"listen", "ADDR[:PORT]",
     "listen there (repeatable; default 127.0.0.1:0, port 0 = free ports, ADDR alone = port "
     "80; IPv6 as [ADDR]:PORT; loopback or an address inside a network namespace, never "
     "every interface)"},
    {"count", "N",
     "N bridges per listen address on consecutive ports from PORT (port 0: a free block); "
     "with more than one bridge they are named NAME-1, NAME-2, ... and get KEY, KEY+1, ..."},
    {"name", "NAME", "bridge name (default qx7d-sim; empty gives the answer SW@NZ)"},
    {"name-hex", "HEX",
     "bridge name as the bytes of its answer, in hex (control characters, NUL, bytes that are "
     "not UTF-8: 1B5B324A is ESC [ 2 J)"},
    {"no-name", nullptr, "no answer (504) to the name query"},
    {"version", "TEXT", "firmware version text (default 2.1.0)"},
    {"key", "KEY",
     "cloud key, 12 lower-case hex digits (default c0ffee000001); other text is answered as "
     "given, for tests of bad keys"},
    {"no-key", nullptr, "no answer (504) to the key query"},
    {"power", "on|off", "power at start (default on)"},
    {"active", "HEX",
     "lit lamps at start (default: the use mask when on, 00 when off); afterwards the lamps "
     "follow the channels in use while the power is on and are dark otherwise"},
    {"use", "HEX", "channels in use at start (default 81)"},
    {"volts", "N", "supply voltage 0-999, reported unless the power is off (default 230)"},
    {"centi-amps", "N", "current in 1/100 A 0-9999, reported while on (default 150)"},
    {"volts-series", "V[*N],...",
     "readings that move, one status answer (SRsZ) at a time: answer n reports value n, V*N "
     "stands for N answers of V, and after the last value it repeats; answers to orders "
     "report the latest status answer's value (default: --volts throughout)"},
    {"centi-amps-series", "A[*N],...",
     "the current's series in 1/100 A, counted like --volts-series (default: --centi-amps "
     "throughout)"},
    {"power-delay", "MS",
     "time spent turning on (1) or off (3) after a power order (default 1000)"},
    {"survey-busy", "N",
     "network list requests answered SW@LbZ after start and after each rescan (default 1)"},
    {"networks", "A,B,C",
     "names found by the network survey (default QX7D-Home,Office 2.4G,Cafe-5G; empty: the "
     "bridge sees no network)"},
    {"network", "NAME",
     "one name found by the survey, taken whole (commas included); repeatable, in order; the "
     "first replaces the default list, later ones and --networks add to it"},
    {"router", "NAME", "stored network name (default: none)"},
    {"status-504", "CMD|PREFIX*|all",
     "answer this command, every command that begins with PREFIX, or every command with "
     "status 504 (repeatable; SR@L* : no network list, SW@W* : a save never confirmed)"},
    {"silent", "CMD|PREFIX*|all",
     "carry out such commands but never answer them: the HTTP connection stays open without "
     "a response, the relay publishes nothing (repeatable; SW@FZ : a survey never "
     "acknowledged)"},
    {"status-404", nullptr, "answer every request with status 404"},
    {"stall-accept", nullptr, "accept connections, never read or answer them"},
    {"stall-head", nullptr, "read requests, never send a response head"},
    {"slow-body", "MS", "send the head at once, then the body one byte every MS"},
    {"head-delay", "MS",
     "wait MS before sending the response head (the command takes effect at once)"},
    {"stall-body", nullptr, "send the head and half of the body, then nothing"},
    {"hold", "CMD|PREFIX*|all",
     "over HTTP, answer such commands only once the file --release names exists (the command "
     "takes effect at once; its answer, as it was then, waits; repeatable)"},
    {"hold-from", "N",
     "hold from the Nth request --hold names on (default 1: all of them); those before are "
     "answered at once"},
    {"release", "FILE", "the file whose existence releases the answers --hold holds"},
    {"drop-status", "N",
     "lose every Nth status request (SRsZ) over HTTP, the Nth included: the connection is "
     "closed without a response, and the readings' series does not move for it"},
    {"malformed", nullptr, "every answer ends in a line break, so it matches no accepted form"},
    {"ignore-use", nullptr, "the equipment ignores channel-use orders and keeps its mask"},
    {"raw", "CMD=HEXBYTES",
     "answer CMD with exactly these bytes (repeatable; empty HEXBYTES: empty body); the "
     "command still takes effect"},
    {"body-bytes", "N",
     "pad or cut every answer to N bytes (filler before the final byte, so forms still match)"},
    {"record", "FILE",
     "append one line per request received to FILE: MS<tab>ADDR:PORT<tab>http|relay<tab>"
     "COMMAND, MS the system's monotonic clock in milliseconds, COMMAND percent-encoded except "
     "letters, digits and -._~@,/?=& (another path than /c: its target). This is a test peer: "
     "passwords sent with a save (SW@W...) are recorded as they arrive, in their hex form"},
    {"help", nullptr, "this text"},
};

const OptionInfo *findOption(const QString &name) {
    for (const OptionInfo &info : optionInfos) {
        if (name == QLatin1String(info.name)) {
            return &info;
        }
    }
    return nullptr;
}

std::optional<qint64> number(const QString &text, qint64 low, qint64 high) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// "230*3,196,205*2": each value from low to high, N times where *N follows it.
std::optional<QList<int>> series(const QString &text, qint64 low, qint64 high) {
    constexpr qint64 kMaxValues = 1000000;
    QList<int> values;
    for (const QString &part : text.split(u',')) {
        const qsizetype star = part.indexOf(u'*');
        const auto value = number(part.left(star), low, high);
        const auto times =
            star < 0 ? std::optional<qint64>(1) : number(part.mid(star + 1), 1, kMaxValues);
        if (!value || !times || values.size() + *times > kMaxValues)
            return std::nullopt;
        values.insert(values.size(), *times, int(*value));
    }
    return values;
}

std::optional<quint8> hexByte(QString text) {
    if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        text = text.mid(2);
    }
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    if (!ok || text.size() > 2) {
        return std::nullopt;
    }
    return static_cast<quint8>(value);
}

// Applies one option; false with *error set when its value is bad.
bool apply(SimOptions &options, const QString &name, const QString &value, QString *error) {
    SimBridgeSettings &bridge = options.bridge;
    SimHttpFaults &faults = options.faults;
    const auto bad = [&](const QString &what) {
        *error = QStringLiteral("--%1: %2: %3").arg(name, what, value);
        return false;
    };
    const auto setNumber = [&](auto &target, qint64 low, qint64 high) {
        const auto n = number(value, low, high);
        if (!n) {
            return bad(QStringLiteral("expected a number from %1 to %2").arg(low).arg(high));
        }
        target = static_cast<std::remove_reference_t<decltype(target)>>(*n);
        return true;
    };
    const auto setMs = [&](auto &target) {
        const auto n = number(value, 0, 24 * 3600 * 1000);
        if (!n) {
            return bad(QStringLiteral("expected milliseconds"));
        }
        target = std::chrono::milliseconds(*n);
        return true;
    };
    const auto setMask = [&](auto &target) {
        const auto mask = hexByte(value);
        if (!mask) {
            return bad(QStringLiteral("expected two hex digits"));
        }
        target = *mask;
        return true;
    };

    if (name == QStringLiteral("listen")) {
        const auto listen = SimListenAddress::parse(value, error);
        if (listen) {
            options.listen.append(*listen);
        }
        return listen.has_value();
    }
    if (name == QStringLiteral("count")) {
        return setNumber(options.count, 1, 10000);
    }
    if (name == QStringLiteral("name")) {
        bridge.name = value;
    } else if (name == QStringLiteral("name-hex")) {
        static const QRegularExpression hexBytes(QStringLiteral("^(?:[0-9A-Fa-f]{2})*$"));
        if (!hexBytes.match(value).hasMatch()) {
            return bad(QStringLiteral("expected pairs of hex digits"));
        }
        // The answer carries the name byte for byte (SimBridge writes it as Latin-1).
        bridge.name = QString::fromLatin1(QByteArray::fromHex(value.toLatin1()));
    } else if (name == QStringLiteral("no-name")) {
        bridge.answersName = false;
    } else if (name == QStringLiteral("version")) {
        bridge.version = value;
    } else if (name == QStringLiteral("key")) {
        bridge.key = value;
    } else if (name == QStringLiteral("no-key")) {
        bridge.answersKey = false;
    } else if (name == QStringLiteral("power")) {
        if (value != QStringLiteral("on") && value != QStringLiteral("off")) {
            return bad(QStringLiteral("expected on or off"));
        }
        bridge.powerOn = value == QStringLiteral("on");
    } else if (name == QStringLiteral("active")) {
        return setMask(bridge.activeMask);
    } else if (name == QStringLiteral("use")) {
        return setMask(bridge.useMask);
    } else if (name == QStringLiteral("volts")) {
        return setNumber(bridge.volts, 0, 999);
    } else if (name == QStringLiteral("centi-amps")) {
        return setNumber(bridge.centiAmps, 0, 9999);
    } else if (name == QStringLiteral("volts-series") ||
               name == QStringLiteral("centi-amps-series")) {
        const bool volts = name == QStringLiteral("volts-series");
        const auto values = series(value, 0, volts ? 999 : 9999);
        if (!values)
            return bad(QStringLiteral("expected values from 0 to %1, each with *N or not, "
                                      "separated by commas")
                           .arg(volts ? 999 : 9999));
        (volts ? bridge.voltsSeries : bridge.centiAmpsSeries) = *values;
    } else if (name == QStringLiteral("power-delay")) {
        return setMs(bridge.powerDelay);
    } else if (name == QStringLiteral("survey-busy")) {
        return setNumber(bridge.surveyBusy, 0, 1000000);
    } else if (name == QStringLiteral("networks") || name == QStringLiteral("network")) {
        if (!std::exchange(options.networksGiven, true)) {
            bridge.networks.clear();
        }
        if (name == QStringLiteral("network")) {
            bridge.networks.append(value);
        } else if (!value.isEmpty()) {
            bridge.networks.append(value.split(u','));
        }
    } else if (name == QStringLiteral("router")) {
        bridge.router = value;
    } else if (name == QStringLiteral("status-504")) {
        bridge.noAnswer.add(value);
    } else if (name == QStringLiteral("silent")) {
        bridge.silent.add(value);
    } else if (name == QStringLiteral("record")) {
        if (value.isEmpty()) {
            return bad(QStringLiteral("expected a file name"));
        }
        options.recordPath = value;
    } else if (name == QStringLiteral("status-404")) {
        faults.status404 = true;
    } else if (name == QStringLiteral("stall-accept")) {
        faults.stallAccept = true;
    } else if (name == QStringLiteral("stall-head")) {
        faults.stallHead = true;
    } else if (name == QStringLiteral("stall-body")) {
        faults.stallBody = true;
    } else if (name == QStringLiteral("slow-body")) {
        std::chrono::milliseconds pause{};
        if (!setMs(pause)) {
            return false;
        }
        faults.slowBody = pause;
    } else if (name == QStringLiteral("head-delay")) {
        std::chrono::milliseconds delay{};
        if (!setMs(delay)) {
            return false;
        }
        faults.headDelay = delay;
    } else if (name == QStringLiteral("hold")) {
        faults.hold.add(value);
    } else if (name == QStringLiteral("hold-from")) {
        return setNumber(faults.holdFrom, 1, 1000000);
    } else if (name == QStringLiteral("release")) {
        if (value.isEmpty()) {
            return bad(QStringLiteral("expected a file name"));
        }
        faults.releaseFile = value;
    } else if (name == QStringLiteral("drop-status")) {
        int every = 0;
        if (!setNumber(every, 1, 1000000)) {
            return false;
        }
        faults.dropStatusEvery = every;
    } else if (name == QStringLiteral("malformed")) {
        bridge.malformed = true;
    } else if (name == QStringLiteral("ignore-use")) {
        bridge.ignoreUse = true;
    } else if (name == QStringLiteral("raw")) {
        static const QRegularExpression hexBytes(QStringLiteral("^(?:[0-9A-Fa-f]{2})*$"));
        const qsizetype equals = value.indexOf(u'=');
        const QString bytes = value.mid(equals + 1);
        if (equals <= 0 || !hexBytes.match(bytes).hasMatch()) {
            return bad(QStringLiteral("expected CMD=HEXBYTES"));
        }
        bridge.raw.insert(value.left(equals), QByteArray::fromHex(bytes.toLatin1()));
    } else if (name == QStringLiteral("body-bytes")) {
        int size = 0;
        if (!setNumber(size, 0, 64 * 1024 * 1024)) {
            return false;
        }
        bridge.bodyBytes = size;
    } else if (name == QStringLiteral("help")) {
        options.help = true;
    }
    return true;
}

} // namespace

std::optional<SimOptions> SimOptions::parse(const QStringList &arguments, QString *error) {
    SimOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QStringLiteral("-h")) {
            options.help = true;
            continue;
        }
        if (!argument.startsWith(QStringLiteral("--"))) {
            *error = QStringLiteral("unexpected argument: %1").arg(argument);
            return std::nullopt;
        }
        const qsizetype equals = argument.indexOf(u'=');
        const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
        const OptionInfo *info = findOption(name);
        if (!info) {
            *error = QStringLiteral("unknown option: --%1").arg(name);
            return std::nullopt;
        }
        QString value;
        if (info->value && equals >= 0) {
            value = argument.mid(equals + 1);
        } else if (info->value) {
            if (i + 1 >= arguments.size()) {
                *error = QStringLiteral("--%1 needs a value (%2)").arg(name, info->value);
                return std::nullopt;
            }
            value = arguments.at(++i);
        } else if (equals >= 0) {
            *error = QStringLiteral("--%1 takes no value").arg(name);
            return std::nullopt;
        }
        if (!apply(options, name, value, error)) {
            return std::nullopt;
        }
    }
    const SimCommandSet &hold = options.faults.hold;
    if ((hold.all || !hold.exact.isEmpty() || !hold.prefixes.isEmpty()) &&
        options.faults.releaseFile.isEmpty()) {
        *error = QStringLiteral("--hold needs --release FILE");
        return std::nullopt;
    }
    if (options.listen.isEmpty()) {
        options.listen.append({QHostAddress(QHostAddress::LocalHost), 0});
    }
    for (const SimListenAddress &listen : std::as_const(options.listen)) {
        if (listen.port != 0 && listen.port + options.count - 1 > 65535) {
            *error = QStringLiteral("--count %1 from port %2 runs past port 65535")
                         .arg(options.count)
                         .arg(listen.port);
            return std::nullopt;
        }
    }
    return options;
}

QString SimOptions::helpText() {
    QString text = QStringLiteral(
        "Usage: qx7d-sim [options]\n"
        "Simulated QX7D bridges with their HM-4SV equipment. Each answers GET /c?q=COMMAND\n"
        "with the answer as the body (status 200), or status 504 when it has no answer.\n"
        "Prints \"listening ADDR:PORT\" for every bridge, then \"ready\"; runs until SIGTERM\n"
        "or SIGINT (on Windows: Ctrl+C, Ctrl+Break, or the end of standard input when\n"
        "that is a pipe). Bad options or a busy port: a message on stderr and exit status 2.\n"
        "\n"
        "Power orders pass through turning on (1) or turning off (3) for the power delay.\n"
        "While on, the lamps of the channels in use are lit; off, all lamps are dark.\n"
        "\n"
        "Options (VALUE as the next argument or after '='):\n");
    for (const OptionInfo &info : optionInfos) {
        QString left = QStringLiteral("  --") + QLatin1String(info.name);
        if (info.value) {
            left += u' ' + QLatin1String(info.value);
        }
        text += left.leftJustified(28) + u' ' + QLatin1String(info.help) + u'\n';
    }
    return text;
}

SimBridgeSettings SimOptions::bridgeSettings(int index, int total) const {
    SimBridgeSettings settings = bridge;
    if (total <= 1) {
        return settings;
    }
    settings.name += u'-' + QString::number(index + 1);
    static const QRegularExpression keyForm(QStringLiteral("^[0-9a-f]{12}$"));
    if (keyForm.match(settings.key).hasMatch()) {
        const quint64 key = (settings.key.toULongLong(nullptr, 16) + index) & 0xFFFFFFFFFFFFULL;
        settings.key = QString::number(key, 16).rightJustified(12, u'0');
    }
    return settings;
}
