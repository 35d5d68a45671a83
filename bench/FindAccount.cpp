// The time from an address to the proposal, on loopback, against a real name server, HTTPS
// server and Dovecot started here: one address per source, and one whose first server tried
// accepts the connection and never answers (the search must not wait on it past its time-out).
// Prints the best, median and worst of the rounds for each address.

#include "FinderWorld.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace mervantic;

namespace {

struct Case {
    const char* address;
    const char* what;
};

double findOnce(const QString& address, QString* proposed) {
    AccountFinder finder(test::FinderWorld::shared().setup());
    QEventLoop loop;
    QObject::connect(
        &finder, &AccountFinder::finished, &loop, [&](const std::optional<Finding>& best) {
            *proposed = best ? best->server + QLatin1Char(':') + QString::number(best->port) +
                                   QStringLiteral(" (") + Finding::sourceWords(best->source) +
                                   QLatin1Char(')')
                             : QStringLiteral("nothing");
            loop.quit();
        });
    QElapsedTimer timer;
    timer.start();
    finder.find(address);
    if (finder.running())
        loop.exec();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    test::FinderWorld& world = test::FinderWorld::shared();
    if (!world.ready()) {
        std::fprintf(stderr, "cannot set up: %s\n", qPrintable(world.why()));
        return 1;
    }
    const Case cases[] = {
        {"alice@gmail.com", "the providers' table"},
        {"carol@good.test", "autoconfiguration over HTTPS"},
        {"erin@broken.test", "a damaged document, then a DNS service record"},
        {"fay@plain.test", "mail exchangers"},
        {"gus@guess.test", "names tried; the first never answers"},
        {"nobody@nowhere.test", "nothing anywhere"},
    };
    std::printf("%-22s %-48s %9s %9s %9s  %s\n", "address", "source", "best ms", "median ms",
                "worst ms", "proposal");
    for (const Case& c : cases) {
        std::vector<double> times;
        QString proposed;
        for (int round = 0; round < rounds; ++round)
            times.push_back(findOnce(QString::fromLatin1(c.address), &proposed));
        std::sort(times.begin(), times.end());
        std::printf("%-22s %-48s %9.1f %9.1f %9.1f  %s\n", c.address, c.what, times.front(),
                    times[times.size() / 2], times.back(), qPrintable(proposed));
    }
    return 0;
}
