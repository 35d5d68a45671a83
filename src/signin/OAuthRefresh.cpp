/*
 * Renews an OAuth2 access token with a refresh token. renew posts the form to the token address
 * and hands the reply to judge, which sorts it into renewed, refused or unreachable, with words
 * for the user. The callback runs once, from the reply's finished signal.
 */
#include "signin/OAuthRefresh.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace mervantic {

namespace {
// The provider's text, as plain words of a readable length.
QString cut(QString text) {
    // Example: a 250-character text becomes its first 200 characters followed by "...".
    text = text.simplified();
    constexpr qsizetype kLongest = 200;
    if (text.size() > kLongest)
        text = text.left(kLongest) + QStringLiteral("...");
    return text;
}
} // namespace

OAuthRefresh::Answer OAuthRefresh::judge(const OAuthEndpoints& endpoints, int httpStatus,
                                         const QByteArray& body) {
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    Answer answer;
    const QString accessToken = json.value(QStringLiteral("access_token")).toString();
    // Success needs status 200 exactly and an access token; a 200 without a token is judged as a
    // failure below.
    if (httpStatus == 200 && !accessToken.isEmpty()) {
        answer.outcome = Answer::Outcome::Renewed;
        answer.grant.accessToken = accessToken;
        answer.grant.refreshToken = json.value(QStringLiteral("refresh_token")).toString();
        answer.grant.expiresInSeconds =
            json.value(QStringLiteral("expires_in")).toVariant().toLongLong();
        // A missing, zero or negative expires_in counts as an hour.
        if (answer.grant.expiresInSeconds <= 0)
            answer.grant.expiresInSeconds = 3600;
        return answer;
    }
    const QString error = json.value(QStringLiteral("error")).toString();
    const QString description = json.value(QStringLiteral("error_description")).toString();
    // RFC 6749 5.2: these say the grant itself is no good; anything else may pass.
    const bool refused = error == QLatin1String("invalid_grant") ||
                         error == QLatin1String("invalid_client") ||
                         error == QLatin1String("unauthorized_client");
    // Example: the error "temporarily_unavailable", or a 503 with no JSON, is Unreachable, and a
    // later try may succeed; "invalid_grant" is Refused.
    answer.outcome = refused ? Answer::Outcome::Refused : Answer::Outcome::Unreachable;
    // With no error field, the status is shown instead: a 503 with no body gives "... did not
    // renew the sign-in (HTTP status 503)".
    QString detail = error.isEmpty() ? QStringLiteral("HTTP status %1").arg(httpStatus) : error;
    if (!description.isEmpty())
        detail += QStringLiteral(": ") + description;
    answer.why =
        refused
            ? QStringLiteral("%1 refused to renew the sign-in (%2)")
                  .arg(endpoints.name, cut(detail))
            : QStringLiteral("%1 did not renew the sign-in (%2)").arg(endpoints.name, cut(detail));
    return answer;
}

void OAuthRefresh::renew(const OAuthEndpoints& endpoints, const OAuthClient& client,
                         const QString& refreshToken, Callback callback) {
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    form.addQueryItem(QStringLiteral("refresh_token"), refreshToken);
    form.addQueryItem(QStringLiteral("client_id"), client.id);
    if (!client.secret.isEmpty())
        form.addQueryItem(QStringLiteral("client_secret"), client.secret);
    // No scope: the renewed token has the scopes granted at the sign-in (RFC 6749 6), which
    // may be fewer than asked for (a provider leaves out offline_access, say).
    QNetworkRequest request(endpoints.token);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(kTimeoutMs);
    // Form encoding: '+' and the like in a token must reach the provider as they are.
    const QByteArray body = form.toString(QUrl::FullyEncoded)
                                .replace(QLatin1Char('+'), QStringLiteral("%2B"))
                                .toLatin1();
    QNetworkReply* reply = m_network.post(request, body);
    // A reply that grows past kLargestAnswer is aborted, so an oversized body is never buffered;
    // an aborted reply still emits finished.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received) {
        if (received > kLargestAnswer)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, endpoints, callback] {
        // This uses deleteLater rather than delete because the reply is still read below, inside
        // its own signal.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means no HTTP answer came at all, so there is nothing to judge.
        if (status == 0) {
            callback({Answer::Outcome::Unreachable,
                      {},
                      QStringLiteral("%1's token address (%2) could not be reached: %3")
                          .arg(endpoints.name, endpoints.token.toString(), reply->errorString())});
            return;
        }
        // Only the first kLargestAnswer bytes are judged; an answer cut off there parses as no
        // JSON object and falls through to the status text.
        callback(judge(endpoints, status, reply->read(kLargestAnswer)));
    });
}

} // namespace mervantic
