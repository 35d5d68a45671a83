#pragma once

#include "DnsServer.h"
#include "DovecotServer.h"
#include "ScriptedServer.h"
#include "WebServer.h"
#include "finder/AccountFinder.h"
#include "platform/DnsResolver.h"

#include <memory>

namespace mervantic::test {

// The world the search meets, started once: a name server, web servers with the test
// authority's certificates (and one over plain HTTP), Dovecot answering the servers tried by
// name (one with a certificate of its own making), a server that accepts and never greets, and
// one that records what it is sent.
class FinderWorld {
public:
    static FinderWorld& shared();

    bool ready() const { return m_why.isEmpty(); }
    QString why() const { return m_why; }

    // The search's set-up for this world: its authorities trusted, its name server asked.
    AccountFinder::Setup setup();

    // Where the servers listen.
    const QHostAddress web = privateLoopback(2);
    const QHostAddress plainWeb = privateLoopback(3);
    const QHostAddress pop = privateLoopback(4);
    const QHostAddress silent = privateLoopback(5);
    const QHostAddress untrusted = privateLoopback(6);
    const QHostAddress recording = privateLoopback(7);
    const QHostAddress stalling = privateLoopback(8);
    const QHostAddress plainPop = privateLoopback(10);
    // An IMAP server alone on its names (its POP3 has no name that reaches it).
    const QHostAddress imapOnly = privateLoopback(11);

    TestAuthority authority;
    std::unique_ptr<DnsServer> dns;
    std::unique_ptr<DnsResolver> resolver;
    std::unique_ptr<WebServer> https;
    std::unique_ptr<WebServer> http;
    std::unique_ptr<DovecotServer> dovecot;
    std::unique_ptr<DovecotServer> selfSigned;
    std::unique_ptr<DovecotServer> imapServer;
    std::unique_ptr<ScriptedServer> mute;
    std::unique_ptr<ScriptedServer> recorder;
    // Greets on 110 and then never answers.
    std::unique_ptr<ScriptedServer> staller;
    // POP3 on 110 without STARTTLS.
    std::unique_ptr<ScriptedServer> unencrypted;
    // What each connection to the recording server said, line by line.
    QList<QList<QByteArray>> recorded;

private:
    FinderWorld();

    QString m_why;
};

} // namespace mervantic::test
