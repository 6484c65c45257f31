#include "link/http_response_parser.h"

#include <QList>
#include <algorithm>

HttpResponseParser::HttpResponseParser(qint64 maxBody) : _maxBody(maxBody) {}

HttpResponseParser::State HttpResponseParser::feed(QByteArrayView bytes) {
    if (_state == State::Complete || _state == State::Failed)
        return _state;
    _buffer += bytes;
    if (_state == State::Head) {
        const qsizetype headEnd = _buffer.indexOf("\r\n\r\n", _headScan);
        if (headEnd < 0) {
            _headScan = std::max<qsizetype>(0, _buffer.size() - 3);
            return _buffer.size() > maxHead ? _fail() : _state;
        }
        // The same bound as for a head still coming: held one byte short of its end,
        // it would have been too long. Else a long head would pass when it happens
        // to arrive in one piece.
        if (headEnd + 3 > maxHead || !_parseHead(headEnd))
            return _fail();
        _buffer.remove(0, headEnd + 4);
        _state = State::Body;
    }
    const qsizetype limit = _framing == Framing::Chunked ? maxHead + _maxBody : _maxBody;
    switch (_bodyComplete()) {
    case BodyEnd::Complete:
        _state = State::Complete;
        return _state;
    case BodyEnd::Broken:
        return _fail();
    case BodyEnd::NotYet:
        break;
    }
    return _buffer.size() > limit ? _fail() : _state;
}

HttpResponseParser::State HttpResponseParser::close() {
    if (_state == State::Complete || _state == State::Failed)
        return _state;
    if (_state == State::Body && _framing == Framing::UntilClose && _buffer.size() <= _maxBody) {
        _body = _buffer;
        _state = State::Complete;
        return _state;
    }
    return _fail();
}

HttpResponseParser::State HttpResponseParser::_fail() {
    _state = State::Failed;
    return _state;
}

bool HttpResponseParser::_parseHead(qsizetype headEnd) {
    const QList<QByteArray> lines = _buffer.left(headEnd).split('\n');
    // "HTTP/1.1 200 OK"
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    if (statusLine.size() < 2 || !statusLine[0].startsWith("HTTP/1."))
        return false;
    bool ok = false;
    _status = statusLine[1].toInt(&ok);
    if (!ok || statusLine[1].size() != 3)
        return false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            return false;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length") {
            _contentLength = value.toLongLong(&ok);
            if (!ok || _contentLength < 0 || _contentLength > _maxBody)
                return false;
            _framing = Framing::Length;
        } else if (name == "transfer-encoding") {
            if (value.toLower() != "chunked")
                return false;
            _framing = Framing::Chunked;
        }
    }
    return true;
}

HttpResponseParser::BodyEnd HttpResponseParser::_bodyComplete() {
    switch (_framing) {
    case Framing::Length:
        if (_buffer.size() < _contentLength)
            return BodyEnd::NotYet;
        _body = _buffer.left(_contentLength);
        return BodyEnd::Complete;
    case Framing::UntilClose:
        return BodyEnd::NotYet;
    case Framing::Chunked:
        break;
    }
    // Chunked: "SIZE\r\nDATA\r\n" ... "0\r\n\r\n"; the CR LF after each chunk's data
    // is skipped unread. Each complete chunk is taken once; an incomplete one waits.
    for (;;) {
        const qsizetype lineEnd = _buffer.indexOf("\r\n", _chunkAt);
        if (lineEnd < 0)
            return BodyEnd::NotYet;
        bool ok = false;
        const QByteArray sizeText =
            _buffer.mid(_chunkAt, lineEnd - _chunkAt).split(';').first().trimmed();
        const qint64 size = sizeText.toLongLong(&ok, 16);
        if (!ok || size < 0 || size > _maxBody || _chunks.size() + size > _maxBody)
            return BodyEnd::Broken;
        const qsizetype data = lineEnd + 2;
        if (size == 0) {
            const qsizetype trailersEnd = _buffer.indexOf("\r\n", data);
            if (trailersEnd < 0)
                return BodyEnd::NotYet; // trailers not complete yet
            // As for the head: held one byte short of its end, the body would have
            // been over the bound.
            if (trailersEnd + 1 > maxHead + _maxBody)
                return BodyEnd::Broken;
            _body = _chunks;
            return BodyEnd::Complete;
        }
        if (_buffer.size() < data + size + 2)
            return BodyEnd::NotYet;
        _chunks += _buffer.mid(data, size);
        _chunkAt = data + size + 2;
    }
}
