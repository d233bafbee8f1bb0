// IMAP against the local Dovecot: a whole check side by side with curl
// asking the same STATUS, then the time from a delivery to her reaction over
// IDLE. argv: [runs].
#include <QDateTime>
#include <QFile>

#include "app/inbox_push.h"
#include "mail/imap/imap_watch.h"
#include "mail_check_bench.h"

namespace velmio::bench {
namespace {

// A delivery as a mail server makes it: written in tmp/, renamed into new/.
void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool Deliver(const QString& maildir, int serial) {
    const QString name = QStringLiteral("%1.M%2P%3.bench")
                             .arg(QDateTime::currentSecsSinceEpoch())
                             .arg(serial)
                             .arg(QCoreApplication::applicationPid());
    QFile f(maildir + "/tmp/" + name);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write("From: bench@example.org\r\nSubject: bench " + QByteArray::number(serial) + "\r\n\r\nHello.\r\n");
    f.close();
    return QFile::rename(f.fileName(), maildir + "/new/" + name);
}

int SideBySide(const Server& server, int runs) {
    QTemporaryDir programFolder;
    AppState state;
    SetUpCheck(state, programFolder.path(), server.imapPort, QStringLiteral("mixed"));
    state.settings.Protocol = kImap;
    QuietShell shell;
    SystemClock clock;
    MailCheck check(state, shell, clock);
    const QString url = QStringLiteral("imap://mixed:secret@127.0.0.1:%1/").arg(server.imapPort);
    const QStringList args{QStringLiteral("-s"),
                           QStringLiteral("-o"),
                           QStringLiteral("/dev/null"),
                           QStringLiteral("-w"),
                           QStringLiteral("%{time_total}"),
                           QStringLiteral("-X"),
                           QStringLiteral("STATUS INBOX (MESSAGES UNSEEN UIDNEXT UIDVALIDITY)"),
                           url};
    return TurnAbout(check, shell, args, runs, QStringLiteral("IMAP, mailbox mixed"), "curl STATUS");
}

int DeliveryToReaction(const Server& server, int runs) {
    const QString maildir = server.folder + QStringLiteral("/mail/carol/Maildir");
    QTemporaryDir programFolder;
    AppState state;
    SetUpCheck(state, programFolder.path(), server.imapPort, QStringLiteral("carol"));
    state.settings.Protocol = kImap;
    state.settings.AutoCheck = true;
    QuietShell shell;
    SystemClock clock;
    MailCheck check(state, shell, clock);
    InboxPush push(state, clock, check, [&check](int index) { check.ExecuteMailCheck(false, index); });
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Her reaction is the line she says once the count is in.
    shell.onSay = [&] {
        if (shell.said.contains(QStringLiteral("通来てるよ"))) loop.quit();
    };
    push.Follow();
    for (int i = 0; i < 100 && !push.watch().Idling(); ++i) Wait(50);
    if (!push.watch().Idling()) {
        std::fprintf(stderr, "the watch did not idle\n");
        return 1;
    }
    std::vector<double> latency;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        if (!Deliver(maildir, i)) {
            std::fprintf(stderr, "could not deliver into %s\n", qPrintable(maildir));
            return 1;
        }
        limit.start(10000);
        loop.exec();
        if (!limit.isActive()) {
            std::fprintf(stderr, "no reaction within 10 s\n");
            return 1;
        }
        latency.push_back(t.nsecsElapsed() / 1e9);
        // The check ends before the next delivery.
        while (check.CheckRunning()) Wait(20);
    }
    std::printf("IDLE, %d deliveries, last said \"%s\"\n", runs, qPrintable(shell.said));
    std::printf("delivery to reaction  median %8.3f ms, worst %8.3f ms\n", Median(latency) * 1e3,
                *std::max_element(latency.begin(), latency.end()) * 1e3);
    return 0;
}

}  // namespace
}  // namespace velmio::bench

int main(int argc, char** argv) {
    using namespace velmio::bench;
    QCoreApplication app(argc, argv);
    const int runs = std::max(20, argc > 1 ? atoi(argv[1]) : 50);
    const RunDovecot dovecot(false);
    if (!dovecot.ok() || dovecot.server.imapPort == 0) return 1;
    if (const int rc = SideBySide(dovecot.server, runs)) return rc;
    return DeliveryToReaction(dovecot.server, std::min(runs, 20));
}
