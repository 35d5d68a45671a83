// The help lists what a failed row can say to do, and says nothing the rows do not: its list is
// held against the program's one list of remedies.
#include "mail/FailureRemedy.h"

#include "Printers.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace mervantic {
namespace {

constexpr Remedy kEveryRemedy[] = {
    Remedy::CheckAgain,       Remedy::TrustCertificate, Remedy::TrustOrGoUnencrypted,
    Remedy::AskAdministrator, Remedy::UseTls,           Remedy::ChooseSecurity,
    Remedy::SignIn,           Remedy::ChangePassword,   Remedy::MendAccount,
    Remedy::CheckServer,
};

TEST(FailureRemedy, TheHelpListsEveryRemedyAsTheRowsSayIt) {
    QFile help(QStringLiteral(MERVANTIC_HELP_PATH));
    ASSERT_TRUE(help.open(QIODevice::ReadOnly)) << MERVANTIC_HELP_PATH;
    const QString page = QString::fromUtf8(help.readAll());
    const qsizetype start = page.indexOf(QStringLiteral("<span id=\"remedies\">"));
    ASSERT_GE(start, 0);
    const qsizetype end = page.indexOf(QStringLiteral("</span>"), start);
    ASSERT_GT(end, start);
    const QString listed = page.mid(start, end - start);
    QStringList inHelp;
    static const QRegularExpression italic(QStringLiteral("<i>(.*?)</i>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    for (const QRegularExpressionMatch& found : italic.globalMatch(listed))
        inHelp << found.captured(1).simplified().replace(QStringLiteral("&#39;"),
                                                         QStringLiteral("'"));
    QStringList program;
    for (const Remedy remedy : kEveryRemedy)
        program << remedyWords(remedy);
    std::sort(inHelp.begin(), inHelp.end());
    std::sort(program.begin(), program.end());
    EXPECT_EQ(inHelp, program);
}

// Each remedy has words of its own: a row never reads as another's.
TEST(FailureRemedy, EachRemedyHasWordsOfItsOwn) {
    QStringList seen;
    for (const Remedy remedy : kEveryRemedy) {
        const QString words = remedyWords(remedy);
        EXPECT_FALSE(words.isEmpty());
        EXPECT_FALSE(seen.contains(words)) << words.toStdString();
        seen << words;
    }
}

} // namespace
} // namespace mervantic
