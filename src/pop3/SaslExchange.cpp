/*
 * Picks the AUTH mechanism for one log-on and answers the server's challenges with it. choose must
 * come first: command and answer depend on the mechanism it leaves. Each "+" reply is passed to
 * answer, which counts rounds and gives up after kMostRounds.
 */
#include "pop3/SaslExchange.h"

#include "signin/Providers.h"
#include "store/Windows1252.h"

namespace mervantic {

bool SaslExchange::choose(const AccountTarget& target, const Capabilities& capabilities,
                          bool encrypted) {
    // Any mechanism of an earlier log-on is dropped first, so a false result always leaves none
    // behind.
    reset();
    if (target.signIn.oauth2()) {
        // An access token is never sent in the clear: false, with no mechanism chosen.
        if (!encrypted)
            return false;
        const QByteArray username = target.username.toUtf8();
        if (Providers::takesOAuthBearer(target.signIn.provider) &&
            capabilities.sasl.contains(QStringLiteral("OAUTHBEARER"), Qt::CaseInsensitive)) {
            m_mechanism = std::make_unique<SaslOauthBearer>(username, target.accessToken,
                                                            target.server.toUtf8(),
                                                            target.portNumber().value_or(0));
        } else {
            m_mechanism = std::make_unique<SaslXoauth2>(username, target.accessToken);
        }
        return true;
    }
    // For a password, USER and PASS are what every server has always taken.
    if (encrypted && capabilities.listed && !capabilities.user) {
        m_mechanism = chooseSaslMechanism(capabilities.sasl, Windows1252::encode(target.username),
                                          Windows1252::encode(target.password));
    }
    return m_mechanism != nullptr;
}

QByteArray SaslExchange::command() const {
    return "AUTH " + (m_mechanism ? m_mechanism->name() : QByteArray());
}

std::optional<QByteArray> SaslExchange::answer(const QByteArray& reply) {
    // Rounds are counted before the reply is read, so the ninth "+" reply gets nothing back and
    // the exchange ends.
    if (++m_rounds > kMostRounds)
        return std::nullopt;
    // "+ " and the challenge in base64; a challenge that is not base64 ends the exchange.
    const QByteArray text = reply.mid(1).trimmed();
    const QByteArray::FromBase64Result challenge =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    std::optional<QByteArray> response;
    if (m_mechanism && challenge)
        response = m_mechanism->respond(*challenge);
    // Both an undecodable challenge and a mechanism with no response give "*".
    return response ? response->toBase64() : QByteArray("*");
}

QString SaslExchange::refusalDetail() const {
    return m_mechanism ? m_mechanism->refusalDetail() : QString();
}

void SaslExchange::reset() {
    m_mechanism.reset();
    m_rounds = 0;
}

} // namespace mervantic
