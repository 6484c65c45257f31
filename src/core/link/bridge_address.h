#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// Where an address, as typed or saved, takes a connection, written one way.
//
// The local exchange puts the address into a URL, and the URL parser reads an IPv4
// address as the C library's inet_aton() does: a part may be octal (a leading 0) or hex
// (0x), and an address may have fewer than four parts, the last one filling the rest.
// "127.1", "2130706433", "0x7f000001" and "0177.0.0.1" all connect to 127.0.0.1, and
// "192.168.0.023" to 192.168.0.19. The socket connects to the address the URL holds, or
// looks up the name it holds. Two texts therefore name one bridge when they take a
// connection to one host and port, and that is what host() and endpoint() say.
//
// A person reads "023" as 23 where the socket reads 19: a part written with a leading
// zero whose octal and decimal values differ is doubtful (doubt()), and a typed address
// with one should be refused rather than sent where the person did not mean.
class BridgeAddress {
public:
    enum class Kind {
        None, // not an address: no host, a path, a query, user information, a bad port
        Ip,   // an IPv4 or IPv6 address
        Name, // a host name, looked up when a connection is made
    };

    // A part written with a leading zero, which the socket reads as octal.
    struct Doubt {
        QString part;      // "023"
        QString asDecimal; // the address as a person reads it ("192.168.0.23"); empty when
                           // that is no address
    };

    static BridgeAddress read(const QString &text);

    Kind kind() const { return _kind; }
    bool isAddress() const { return _kind != Kind::None; }
    // The host the connection goes to: an IPv4 address in dotted decimal however it was
    // written (an IPv4-mapped IPv6 address included), an IPv6 address in its canonical
    // form in brackets, or the name in lower case. Empty for no address.
    const QString &host() const { return _host; }
    quint16 port() const { return _port; }
    // host:port, the port always written (80 when none is given).
    QString endpoint() const;
    // The address written one way, for a link and the log: host(), and the port when one
    // was given.
    QString text() const;
    const std::optional<Doubt> &doubt() const { return _doubt; }
    // A name without a dot other than localhost: as much a nickname mistyped as a host.
    bool isBareName() const;

    // The endpoints a connection can reach: endpoint() for an IP address; for a name, its
    // own and those of the addresses it resolves to (none of those when it resolves to
    // none). Empty for no address.
    QCoro::Task<QStringList> endpoints() const;

private:
    Kind _kind = Kind::None;
    QString _host;
    quint16 _port = 80;
    bool _portGiven = false;
    std::optional<Doubt> _doubt;
};
