/*
 * Plays scripts in place of a network connection. Scripts are queued per port; each
 * connectToServer() takes the next one for its port. playNext() runs the server's own steps
 * (serving bytes, closing, failing) by itself and stops at any step that waits on the client: an
 * expected command, silence, a pause or a TLS upgrade. send() matches each complete command line
 * against the expected step and reports mismatches as test failures. Every event goes through
 * later(): queued on the event loop and dropped if the socket was closed or reconnected in
 * between, so no signal is emitted inside the caller's own call.
 */
#include "ScriptedSocket.h"

#include <QMetaObject>

#include <gtest/gtest.h>

namespace mervantic::test {

Script& Script::serve(const QByteArray& bytes) {
    steps.push_back({Step::Serve, bytes});
    return *this;
}

// Cuts are offsets from the start, in ascending order: "+OK 1 2\r\n" with cuts {3, 6} serves
// "+OK", " 1 " and "2\r\n" as three separate arrivals.
Script& Script::serveSplit(const QByteArray& bytes, const std::vector<qsizetype>& cuts) {
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        serve(bytes.mid(from, cut - from));
        from = cut;
    }
    return serve(bytes.mid(from));
}

Script& Script::expect(const QByteArray& line) {
    steps.push_back({Step::Expect, line});
    return *this;
}

Script& Script::peerCloses() {
    steps.push_back({Step::PeerClose, {}});
    return *this;
}

Script& Script::fails(Socket::Failure kind) {
    // The failure kind is kept as its number in the step's bytes and turned back into a Failure in
    // playNext().
    steps.push_back({Step::Fail, QByteArray::number(static_cast<int>(kind))});
    return *this;
}

Script& Script::silence() {
    steps.push_back({Step::Silence, {}});
    return *this;
}

Script& Script::pause() {
    steps.push_back({Step::Pause, {}});
    return *this;
}

Script& Script::neverConnects() {
    // The script is still taken by the next connection to its port, but that connection neither
    // connects nor fails; it stays Connecting.
    connects = false;
    return *this;
}

Script& Script::startsTls(bool succeeds) {
    // Success, failure and hanging are told apart by the step's bytes: "ok", "fails" or "hangs".
    steps.push_back({Step::StartTls, succeeds ? QByteArray("ok") : QByteArray("fails")});
    return *this;
}

Script& Script::startsTlsAndHangs() {
    steps.push_back({Step::StartTls, QByteArray("hangs")});
    return *this;
}

Script Script::loggedOn(const QByteArray& user, const QByteArray& password) {
    Script script;
    script.serve("+OK POP3 ready <1896.697170952@dbc.mtview.ca.us>\r\n")
        .expect("USER " + user)
        .serve("+OK\r\n")
        .expect("PASS " + password)
        .serve("+OK Logged in.\r\n");
    return script;
}

Script Script::emptyMailbox() {
    // After the log-on, STAT is answered with an empty mailbox, then QUIT is acknowledged.
    return loggedOn().expect("STAT").serve("+OK 0 0\r\n").expect("QUIT").serve("+OK\r\n");
}

void ScriptedSocket::addScript(int port, Script script) {
    // Scripts for one port are used in the order added, one per connection.
    m_scripts[port].push_back(std::move(script));
}

void ScriptedSocket::later(std::function<void()> action) {
    // Records the connection generation at queue time; the action runs only if close() has not
    // bumped it since. m_pending counts actions still queued, for paused().
    const quint64 connection = m_connection;
    ++m_pending;
    QMetaObject::invokeMethod(
        this,
        [this, connection, action = std::move(action)] {
            --m_pending;
            if (connection == m_connection)
                action();
        },
        Qt::QueuedConnection);
}

bool ScriptedSocket::connectToServer(const QString& /*host*/, int port, Encryption encryption) {
    // Closing first bumps the generation, so anything still queued for an earlier connection is
    // dropped.
    close();
    // A port outside 1 to 65535 fails at once, with no connection counted; a valid port without a
    // script left is counted and then refused from the event loop.
    if (port < 1 || port > 65535)
        return false;
    ++m_connections;
    m_encryptions.push_back(encryption);
    m_state = State::Connecting;
    auto queued = m_scripts.find(port);
    if (queued == m_scripts.end() || queued->empty()) {
        later([this] {
            m_state = State::Closed;
            Q_EMIT failed(Failure::Refused, QStringLiteral("Connection refused"));
        });
        return true;
    }
    // Moving the script out of the queue means the next connection to this port gets the following
    // script.
    m_script = std::move(queued->front());
    queued->pop_front();
    if (!m_script.connects)
        return true;
    later([this] {
        m_state = State::Connected;
        Q_EMIT connected();
        playNext();
    });
    return true;
}

// Runs at most one step per call; a served chunk calls playNext() again after delivery, so
// consecutive Serve steps each arrive as their own event, in order.
void ScriptedSocket::playNext() {
    if (m_script.steps.empty())
        return;
    const Script::Step step = m_script.steps.front();
    switch (step.kind) {
    case Script::Step::Serve:
        m_script.steps.pop_front();
        later([this, bytes = step.bytes] {
            m_buffer.append(bytes);
            Q_EMIT dataArrived();
            playNext();
        });
        break;
    case Script::Step::PeerClose:
        m_script.steps.pop_front();
        later([this] {
            m_state = State::Closed;
            Q_EMIT closedByPeer();
        });
        break;
    case Script::Step::Fail:
        m_script.steps.pop_front();
        later([this, kind = static_cast<Failure>(step.bytes.toInt())] {
            m_state = State::Closed;
            Q_EMIT failed(kind, kind == Failure::Tls ? QStringLiteral("certificate problem")
                                                     : QStringLiteral("reset"));
        });
        break;
    case Script::Step::Expect:
    // These steps stay at the head until send(), startTls() or resume() consumes them.
    case Script::Step::Silence:
    case Script::Step::Pause:
    case Script::Step::StartTls:
        break; // waits for the client
    }
}

void ScriptedSocket::send(const QByteArray& bytes) {
    // Sending while not connected is noted for the test but does not fail it by itself.
    if (m_state != State::Connected) {
        m_unexpected << QStringLiteral("sent while not connected: ") + QString::fromLatin1(bytes);
        return;
    }
    // Bytes gather until CRLF, so a command split over several sends is matched as one line; a
    // trailing fragment waits for the next send.
    m_partialCommand.append(bytes);
    qsizetype end;
    while ((end = m_partialCommand.indexOf("\r\n")) >= 0) {
        const QByteArray line = m_partialCommand.left(end);
        m_partialCommand.remove(0, end + 2);
        const bool scripted = !m_script.steps.empty() &&
                              m_script.steps.front().kind == Script::Step::Expect &&
                              m_script.steps.front().bytes == line;
        // CAPA and UIDL not expected exactly at this point are answered -ERR and counted, and are
        // neither recorded as sent nor checked against the script.
        if ((line == "CAPA" || line == "UIDL") && !scripted) {
            ++(line == "CAPA" ? m_capaAnsweredAsUnknown : m_uidlAnsweredAsUnknown);
            later([this] {
                m_buffer.append("-ERR Unknown command\r\n");
                Q_EMIT dataArrived();
            });
            continue;
        }
        m_sentLines << QString::fromLatin1(line);
        // A line with no Expect step at the head fails the test and consumes no step.
        if (m_script.steps.empty() || m_script.steps.front().kind != Script::Step::Expect) {
            m_unexpected << QStringLiteral("unscripted: ") + QString::fromLatin1(line);
            ADD_FAILURE() << "unscripted command: " << line.toStdString();
            continue;
        }
        const QByteArray expected = m_script.steps.front().bytes;
        // A mismatched line still consumes the expected step, so the script goes on and later
        // mismatches are reported too.
        m_script.steps.pop_front();
        if (line != expected) {
            m_unexpected << QStringLiteral("expected ") + QString::fromLatin1(expected) +
                                QStringLiteral(", got ") + QString::fromLatin1(line);
            ADD_FAILURE() << "expected command " << expected.toStdString() << ", got "
                          << line.toStdString();
        }
        playNext();
    }
}

void ScriptedSocket::startTls(const QString& /*host*/) {
    if (m_state != State::Connected || m_script.steps.empty() ||
        m_script.steps.front().kind != Script::Step::StartTls) {
        m_unexpected << QStringLiteral("unscripted TLS upgrade");
        ADD_FAILURE() << "unscripted TLS upgrade";
        return;
    }
    const bool succeeds = m_script.steps.front().bytes == "ok";
    const bool hangs = m_script.steps.front().bytes == "hangs";
    m_script.steps.pop_front();
    // A hanging handshake queues nothing and leaves the state Handshaking, so send() refuses any
    // later command.
    if (hangs) {
        m_state = State::Handshaking;
        return;
    }
    // On success the state stays Connected and the script goes on after tlsStarted; on failure the
    // socket closes with a TLS failure.
    later([this, succeeds] {
        if (!succeeds) {
            m_state = State::Closed;
            Q_EMIT failed(Failure::Tls, QStringLiteral("certificate problem"));
            return;
        }
        Q_EMIT tlsStarted();
        playNext();
    });
}

bool ScriptedSocket::paused() const {
    // Counts as paused only once no queued action is outstanding, so resume() cannot overtake data
    // still on its way.
    return m_state == State::Connected && m_pending == 0 && !m_script.steps.empty() &&
           m_script.steps.front().kind == Script::Step::Pause;
}

void ScriptedSocket::resume() {
    if (!paused())
        return;
    m_script.steps.pop_front();
    playNext();
}

QByteArray ScriptedSocket::readAll() {
    return std::exchange(m_buffer, {});
}

void ScriptedSocket::close() {
    // Emits nothing; actions already queued still run and lower m_pending, but their work is
    // skipped.
    ++m_connection;
    m_state = State::Closed;
    m_buffer.clear();
    m_partialCommand.clear();
}

} // namespace mervantic::test
